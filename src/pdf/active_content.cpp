#include "pdf/active_content.h"

#include <QString>
#include <set>

// qpdf's own pointers only, without its transition warnings.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDFPageObjectHelper.hh>

namespace qx {

namespace {

// Form fields nest; their chain of parents is followed this far.
constexpr int MAX_PARENTS = 64;

bool is_web_address(QPDFObjectHandle uri) {
    if (!uri.isString()) {
        return false;
    }
    const QString text = QString::fromStdString(uri.getStringValue()).trimmed().toLower();
    return text.startsWith(QLatin1String("http://")) ||
           text.startsWith(QLatin1String("https://")) || text.startsWith(QLatin1String("mailto:"));
}

bool is_plain_link(QPDFObjectHandle action) {
    if (!action.isDictionary() || !action.getKey("/S").isName()) {
        return false;
    }
    const std::string type = action.getKey("/S").getName();
    return type == "/GoTo" || (type == "/URI" && is_web_address(action.getKey("/URI")));
}

void remove_actions(QPDFObjectHandle dict) {
    dict.removeKey("/AA");
    if (!dict.hasKey("/A")) {
        return;
    }
    QPDFObjectHandle action = dict.getKey("/A");
    if (is_plain_link(action)) {
        action.removeKey("/Next");  // a link may chain any other action after it
    } else {
        dict.removeKey("/A");
    }
}

// A 3D or rich-media annotation runs the scripts its content carries (a 3D stream's
// /OnInstantiate, a rich-media asset) as the page opens: it goes altogether.
bool runs_its_own_content(QPDFObjectHandle annotation) {
    if (!annotation.isDictionary() || !annotation.getKey("/Subtype").isName()) {
        return false;
    }
    const std::string type = annotation.getKey("/Subtype").getName();
    return type == "/3D" || type == "/RichMedia";
}

}  // namespace

void remove_active_content(QPDFPageObjectHelper& page) {
    QPDFObjectHandle dict = page.getObjectHandle();
    dict.removeKey("/AA");
    QPDFObjectHandle annotations = dict.getKey("/Annots");
    if (!annotations.isArray()) {
        return;
    }
    QPDFObjectHandle kept = QPDFObjectHandle::newArray();
    for (int i = 0; i < annotations.getArrayNItems(); ++i) {
        QPDFObjectHandle annotation = annotations.getArrayItem(i);
        if (runs_its_own_content(annotation)) {
            continue;
        }
        kept.appendItem(annotation);
        std::set<QPDFObjGen> seen;
        for (int depth = 0; annotation.isDictionary() && depth <= MAX_PARENTS; ++depth) {
            if (annotation.isIndirect() && !seen.insert(annotation.getObjGen()).second) {
                break;
            }
            remove_actions(annotation);
            annotation = annotation.getKey("/Parent");
        }
    }
    dict.replaceKey("/Annots", kept);
}

}  // namespace qx

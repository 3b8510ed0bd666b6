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

}  // namespace

void remove_active_content(QPDFPageObjectHelper& page) {
    QPDFObjectHandle dict = page.getObjectHandle();
    dict.removeKey("/AA");
    QPDFObjectHandle annotations = dict.getKey("/Annots");
    for (int i = 0; annotations.isArray() && i < annotations.getArrayNItems(); ++i) {
        QPDFObjectHandle annotation = annotations.getArrayItem(i);
        std::set<QPDFObjGen> seen;
        for (int depth = 0; annotation.isDictionary() && depth <= MAX_PARENTS; ++depth) {
            if (annotation.isIndirect() && !seen.insert(annotation.getObjGen()).second) {
                break;
            }
            remove_actions(annotation);
            annotation = annotation.getKey("/Parent");
        }
    }
}

}  // namespace qx

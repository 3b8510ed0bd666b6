/*
 * Prepares user text for paragraph mark-up: escaping, direction isolation, white-space folding,
 * and counting or cutting by code point rather than by UTF-16 unit.
 */
#include "pdf/markup.h"

#include <QRegularExpression>

namespace qx {

QString escape_markup(const QString& text) {
    // toHtmlEscaped also turns a double quote into &quot;; it is turned back, so only &, < and >
    // are escaped.
    return text.toHtmlEscaped().replace(QLatin1String("&quot;"), QLatin1String("\""));
}

QString bidi_isolated(const QString& text) {
    bool right_to_left = false;
    QString kept;
    kept.reserve(text.size() + 2);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069)) {
            right_to_left = true;  // a direction control: dropped
            continue;
        }
        right_to_left =
            right_to_left || c.direction() == QChar::DirR || c.direction() == QChar::DirAL;
        kept += c;
    }
    // The control-free copy is wrapped only when a right-to-left letter or a control was seen;
    // otherwise the text held no controls and is returned as it came.
    return right_to_left ? QChar(0x2068) + kept + QChar(0x2069) : text;
}

QString normalise_space(const QString& text) {
    // Only ASCII white space: a typed no-break space stays what it is.
    static const QRegularExpression runs(QStringLiteral("[ \\t\\n\\r\\f\\v]+"));
    QString out = text;
    out.replace(runs, QStringLiteral(" "));
    if (out.startsWith(' ')) {
        out.remove(0, 1);
    }
    if (out.endsWith(' ')) {
        out.chop(1);
    }
    return out;
}

int char_count(const QString& text) {
    int n = 0;
    for (int i = 0; i < text.size(); ++i) {
        // A high surrogate followed by a low one is not counted, so the pair counts once at its
        // low half: "a" plus an emoji, three units, counts 2.
        if (!(text.at(i).isHighSurrogate() && i + 1 < text.size() &&
              text.at(i + 1).isLowSurrogate())) {
            ++n;
        }
    }
    return n;
}

QString first_chars(const QString& text, int count) {
    int i = 0;
    for (int n = 0; n < count && i < text.size(); ++n) {
        const bool pair =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        i += pair ? 2 : 1;
    }
    return text.left(i);
}

}  // namespace qx

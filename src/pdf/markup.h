#pragma once

#include <QString>

namespace qx {

// User text made safe for paragraph mark-up: "&", "<" and ">" print as typed.
QString escape_markup(const QString& text);

// Paragraph white space: line feeds and tabs count as spaces, runs of them shrink to one,
// both ends are trimmed. Only "<br />" breaks a line and "&nbsp;" is never shrunk.
QString normalise_space(const QString& text);

// User text set among the report's own: where it holds right-to-left letters or
// direction controls, the controls are dropped and the text is isolated (U+2068 … U+2069),
// so that it cannot reorder the text around it (the other notes, a caption). Other text
// is returned as it is.
QString bidi_isolated(const QString& text);

// The number of characters (Unicode code points) of a text.
int char_count(const QString& text);
// The first `count` characters of a text (a character outside the BMP stays whole).
QString first_chars(const QString& text, int count);

}  // namespace qx

#pragma once

class QPDFPageObjectHelper;

namespace qx {

// Takes from an appended page everything that acts by itself or runs code, so that a
// report passes none of it on: the page's additional actions (/AA), its 3D and rich-media
// annotations, and on its other annotations and their form fields every action but a
// plain link (a /GoTo within the document, or a /URI to a web or mail address).
void remove_active_content(QPDFPageObjectHelper& page);

}  // namespace qx

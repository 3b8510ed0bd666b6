#pragma once

#include <QByteArray>
#include <QString>

namespace qx::test {

// Folder for files a person may want to look at after a run (rendered charts and the
// like): QX_TEST_OUTPUT_DIR when set, else the working folder. Created when missing.
QString output_dir();

// A small PDF document of `pages` pages, each saying "Appended page N".
QByteArray pdf_with_pages(int pages);

}  // namespace qx::test

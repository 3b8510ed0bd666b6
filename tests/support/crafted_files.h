#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace qx::test {

// Small PDF files written object by object, so that a test can damage exactly the part
// it means to. Object 1 is the catalog; the bodies are numbered from 1 in order.
struct PdfDamage {
    int shifted_object = 0;   // this object's cross-reference offset is moved ...
    int shift = 0;            // ... by this many bytes
    int startxref_shift = 0;  // the startxref value is moved by this many bytes
};
QByteArray crafted_pdf(const QList<QByteArray>& bodies, PdfDamage damage = {});

// The bodies of a one-page document: 1 catalog, 2 page tree, 3 page, 4 its content (the
// word `marker` in Helvetica), 5 the font. `kids` replaces the page tree's kids and
// `contents` the page's content entry.
QList<QByteArray> one_page_bodies(const QByteArray& marker, const QByteArray& kids = "[3 0 R]",
                                  const QByteArray& contents = "4 0 R");

// A document whose one page lies `depth` levels below the root of its page tree.
QByteArray pdf_with_page_tree_depth(int depth, const QByteArray& marker);

// A valid black one-bit PNG of `width` by `height` pixels: a few hundred kilobytes can
// declare a billion pixels.
QByteArray black_png(int width, int height);

// Makes a FIFO at `path`. Should a reader wait on it after all, a writer comes and goes
// a few seconds later and lets the reader go on, so that a test fails instead of hanging.
bool make_fifo(const QString& path);

}  // namespace qx::test

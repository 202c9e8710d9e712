#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>

namespace VXS::Test {

struct TestPage
{
    int width;
    int height;
    int rotate = 0;
};

// A PDF whose pages have exactly these media boxes, the left half of each filled red.
// A locked one is encrypted with a user password that is not the empty one.
inline QByteArray pdfWithPages(const QList<TestPage> &pages, bool locked = false)
{
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", QByteArray()};
    QByteArray kids;
    for (const TestPage &page : pages) {
        const int pageObject = objects.size() + 1;
        kids += QByteArray::number(pageObject) + " 0 R ";
        const QByteArray content = "1 0 0 rg 0 0 " + QByteArray::number(page.width / 2.0) + ' ' + QByteArray::number(page.height) + " re f";
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(page.width) + ' '
            + QByteArray::number(page.height) + "] /Rotate " + QByteArray::number(page.rotate) + " /Contents "
            + QByteArray::number(pageObject + 1) + " 0 R >>");
        objects.append("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>";
    QByteArray trailer = "/Root 1 0 R";
    if (locked) {
        objects.append("<< /Filter /Standard /V 1 /R 2 /O <" + QByteArray(64, '1') + "> /U <" + QByteArray(64, '2') + "> /P -4 >>");
        trailer += " /Encrypt " + QByteArray::number(objects.size()) + " 0 R /ID [<" + QByteArray(32, 'a') + "> <" + QByteArray(32, 'a') + ">]";
    }
    QByteArray pdf = "%PDF-1.4\n";
    QByteArray xref = "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype i = 0; i < objects.size(); ++i) {
        xref += QByteArray::number(pdf.size()).rightJustified(10, '0') + " 00000 n \n";
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const QByteArray xrefOffset = QByteArray::number(pdf.size());
    return pdf + xref + "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + ' ' + trailer + " >>\nstartxref\n" + xrefOffset
        + "\n%%EOF\n";
}

// Two pages of 600 x 450 points: the first draws `content` with `resources`
// (objects 6 on are `extraObjects`), the second is an ordinary page.
inline QByteArray pdfWithFirstPageContent(const QByteArray &content, const QByteArray &resources = {}, const QList<QByteArray> &extraObjects = {})
{
    const QByteArray plain = "1 0 0 rg 0 0 300 450 re f";
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 450] /Contents 5 0 R /Resources << " + resources + " >> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 450] /Contents " + QByteArray::number(6 + extraObjects.size()) + " 0 R >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream"};
    objects.append(extraObjects);
    objects.append("<< /Length " + QByteArray::number(plain.size()) + " >>\nstream\n" + plain + "\nendstream");
    QByteArray pdf = "%PDF-1.4\n";
    QByteArray xref = "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype i = 0; i < objects.size(); ++i) {
        xref += QByteArray::number(pdf.size()).rightJustified(10, '0') + " 00000 n \n";
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const QByteArray xrefOffset = QByteArray::number(pdf.size());
    return pdf + xref + "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" + xrefOffset + "\n%%EOF\n";
}

// Page 1 nests half a million graphics-state saves: each copies the whole state.
inline QByteArray pdfWithNestedSaves()
{
    QByteArray saves;
    for (int i = 0; i < 500000; ++i) {
        saves += "q ";
    }
    return pdfWithFirstPageContent(saves);
}

// Page 1 is filled with a tiling pattern whose cell is a hundredth of a point wide.
inline QByteArray pdfWithTinyTiling()
{
    const QByteArray cell = "0 0 1 rg 0 0 0.01 0.01 re f";
    return pdfWithFirstPageContent("/Pattern cs /P1 scn 0 0 600 450 re f", "/Pattern << /P1 6 0 R >>",
        {"<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 0.01 0.01] /XStep 0.01 /YStep 0.01 /Resources << >> /Length "
            + QByteArray::number(cell.size()) + " >>\nstream\n" + cell + "\nendstream"});
}

// One page below `depth` nested page-tree nodes, each the only kid of the one
// above: finding the page walks every node.
inline QByteArray pdfWithDeepPageTree(int depth)
{
    const int objects = depth + 2; // the catalogue, the nodes, the page
    QByteArray pdf = "%PDF-1.4\n";
    pdf.reserve(qsizetype(objects) * 90 + 100);
    QList<qsizetype> offsets;
    offsets.reserve(objects);
    const auto addObject = [&pdf, &offsets](const QByteArray &body) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    addObject("<< /Type /Catalog /Pages 2 0 R >>");
    for (int node = 2; node < objects; ++node) {
        addObject("<< /Type /Pages /Kids [" + QByteArray::number(node + 1) + " 0 R] /Count 1 >>");
    }
    addObject("<< /Type /Page /Parent " + QByteArray::number(objects - 1) + " 0 R /MediaBox [0 0 600 450] >>");
    const QByteArray xrefOffset = QByteArray::number(pdf.size());
    pdf += "xref\n0 " + QByteArray::number(objects + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : std::as_const(offsets)) {
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    return pdf + "trailer\n<< /Size " + QByteArray::number(objects + 1) + " /Root 1 0 R >>\nstartxref\n" + xrefOffset + "\n%%EOF\n";
}

// A document whose cross-reference table is not where its end says, with
// `count` trailer keywords that each open a dictionary that never closes: the
// library rebuilds the table and reads from every keyword to the end of the
// file, so the load takes time in the square of the count.
inline QByteArray pdfWithUnclosedTrailers(int count)
{
    QByteArray pdf = "%PDF-1.4\n"
                     "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                     "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
                     "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 450] >>\nendobj\n";
    pdf.reserve(pdf.size() + qsizetype(count) * 11 + 40);
    for (int i = 0; i < count; ++i) {
        pdf += "trailer <<\n";
    }
    return pdf + "startxref\n99999999\n%%EOF\n";
}

} // namespace VXS::Test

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

} // namespace VXS::Test

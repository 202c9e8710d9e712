#include "template.h"

#include "common/asserts.h"

#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QRegularExpression>

Q_DECLARE_LOGGING_CATEGORY(lcResources)

namespace VXS::Resources::Template {

namespace {
    // The values of this system are colours and page texts, which nest at most
    // once; anything still unfilled after this many passes keeps reproducing
    // itself and would otherwise never end.
    constexpr int maxPasses = 16;

    const QRegularExpression &placeholderPattern()
    {
        static const QRegularExpression pattern(QStringLiteral("@{([^{}]+)}"));
        return pattern;
    }

    void fillPlaceholders(QString &text, const QMap<QString, QString> &values)
    {
        // Collected first: replacing while iterating would move the matches.
        QStringList placeholders;
        QStringList keys;
        for (const auto &match : placeholderPattern().globalMatch(text)) {
            placeholders.append(match.captured(0));
            keys.append(match.captured(1));
        }
        for (qsizetype i = 0; i < placeholders.size(); ++i) {
            text.replace(placeholders.at(i), values.value(keys.at(i)), Qt::CaseSensitive);
        }
    }
}

QString renderTemplate(QString templateText, const QMap<QString, QString> &values)
{
    for (int pass = 0; pass < maxPasses; ++pass) {
        if (!templateText.contains(placeholderPattern())) {
            return templateText;
        }
        fillPlaceholders(templateText, values);
    }
    if (templateText.contains(placeholderPattern())) {
        qCWarning(lcResources) << "Template values keep producing placeholders; the remaining ones are left empty";
    }
    // Each removal shortens the text, so this ends even where removing one
    // placeholder joins its neighbours into another.
    while (templateText.contains(placeholderPattern())) {
        templateText.replace(placeholderPattern(), QString());
    }
    return templateText;
}

QString renderTemplateFromFile(const QString &filePath, const QMap<QString, QString> &values)
{
    QFile f(filePath);
    VX_ASSERT(f.open(QFile::ReadOnly));
    return renderTemplate(f.isOpen() ? QString::fromUtf8(f.readAll()) : QString(), values);
}

} // namespace VXS::Resources::Template

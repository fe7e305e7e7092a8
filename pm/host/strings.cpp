/*
 * Decodes UTF-8 by explicit length, so views need no terminator, then rewrites mnemonic marks one
 * character at a time.
 */
#include "host/strings.h"

namespace pm::host {

QString fromPort(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString mnemonicText(std::string_view text)
{
    QString s;
    // For example, "~Cut & paste" becomes "&Cut && paste".
    for (const QChar c : fromPort(text)) {
        if (c == QLatin1Char('~'))
            s.append(QLatin1Char('&'));
        else if (c == QLatin1Char('&'))
            s.append(QStringLiteral("&&"));
        else
            s.append(c);
    }
    return s;
}

}  // namespace pm::host

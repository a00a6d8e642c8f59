#include "ui/common/NumericText.h"

#include <QList>

namespace NumericText {

QString asciiDigits(const QString &text)
{
    QString digits;
    // Code points, not UTF-16 units: digits outside the BMP (mathematical digits) count too.
    for (const char32_t codePoint : text.toUcs4()) {
        if (QChar::category(codePoint) == QChar::Number_DecimalDigit) {
            const int value = QChar::digitValue(codePoint);
            if (value >= 0 && value <= 9)
                digits.append(QLatin1Char(char('0' + value)));
        }
    }
    return digits;
}

} // namespace NumericText

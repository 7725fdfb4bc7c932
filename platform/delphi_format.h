#pragma once
// Text formatting with the rules the receiver's format strings were written for:
// %d (precision = minimum digits), %u, %x (capital hex digits), %s, %f, %e, %g, %n (fixed with
// the system locale's thousands separators), width, '-' for left alignment, and %%.
// A fixed or general number always uses '.' as decimal separator.

#include <QString>
#include <QVariant>
#include <initializer_list>

namespace platform {

QString delphiFormat(const QString& format, std::initializer_list<QVariant> args);

}  // namespace platform

#pragma once
// A host name that no resolver knows: five long labels under ".invalid", longer than a DNS name
// may be, so the C library answers "host not found" without sending a query. Tests that need a
// name that cannot be resolved use it and ask nothing of the network.

#include <QString>

namespace kvtest {

inline QString UnresolvableHost() {
    QString name;
    for (char label = 'a'; label < 'f'; ++label) {
        name += QString(60, QLatin1Char(label)) + QLatin1Char('.');
    }
    return name + QStringLiteral("invalid");
}

}  // namespace kvtest

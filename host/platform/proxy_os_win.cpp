// The user's Windows proxy settings (fixed proxy with bypass list, or automatic
// configuration), as Qt reads them through WinHTTP.
#include <QNetworkProxyFactory>
#include <QUrl>

#include "proxy.h"

namespace pavu {

std::string osProxyFor(const std::string& url) {
    QNetworkProxyQuery query(QUrl(QString::fromStdString(url)));
    for (const QNetworkProxy& p : QNetworkProxyFactory::systemProxyForQuery(query)) {
        QString scheme;
        if (p.type() == QNetworkProxy::HttpProxy)
            scheme = "http";
        else if (p.type() == QNetworkProxy::Socks5Proxy)
            scheme = "socks5";
        else
            return {};
        return (scheme + "://" + p.hostName() + ":" + QString::number(p.port())).toStdString();
    }
    return {};
}

}  // namespace pavu

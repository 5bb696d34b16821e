#include "hmi/connector/AmqpTypes.h"

#include <amqp.h>

#include <vector>

namespace AMQP {

Address Address::Parse(const std::string& url)
{
    std::vector<char> text(url.begin(), url.end());
    text.push_back('\0');
    amqp_connection_info info;
    amqp_default_connection_info(&info);
    if (amqp_parse_url(text.data(), &info) != AMQP_STATUS_OK || info.ssl) {
        throw std::invalid_argument("not an amqp:// broker address");
    }
    Address a;
    a.user = info.user;
    a.password = info.password;
    a.hostname = info.host;
    a.port = info.port;
    a.vhost = info.vhost;
    // amqp_parse_url leaves "" for "amqp://host/"; the broker's default host is "/".
    if (a.vhost.empty()) {
        a.vhost = "/";
    }
    return a;
}

} // namespace AMQP

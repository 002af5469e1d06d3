/*
 * Holds a reference to the callback target until another replaces it or the request is destroyed.
 */
#include "engine/network/HttpRequest.h"

namespace ge {
namespace network {

HttpRequest::~HttpRequest()
{
    if (_target)
        _target->release();
}

void HttpRequest::setResponseCallback(Ref* target, SEL_HttpResponse selector)
{
    assignRetained(_target, target);
    _selector = selector;
}

} // namespace network
} // namespace ge

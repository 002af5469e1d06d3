#include "engine/network/HttpRequest.h"

namespace ge { namespace network {

HttpRequest::~HttpRequest()
{
    if (_target)
        _target->release();
}

void HttpRequest::setResponseCallback(Ref* target, SEL_HttpResponse selector)
{
    if (target)
        target->retain();
    if (_target)
        _target->release();
    _target = target;
    _selector = selector;
}

}} // namespace ge::network

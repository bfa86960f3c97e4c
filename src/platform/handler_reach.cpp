#include "platform/handler_reach.h"

HandlerReach handlerReach;

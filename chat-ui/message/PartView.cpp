#include "chat-ui/message/PartView.h"

#pragma once

#include "transfer/ReceiveService.h"

#include <QString>

namespace vantrope {

// The tray icon's tip: the program's name, with the port where the system chose it.
QString listenerToolTip(const ReceiveService& receiving);

// What the user is told after a listen: why a port was refused (and where receiving goes on),
// or the port the system chose; empty when there is nothing to tell.
QString listeningText(const ReceiveService& receiving, ReceiveService::Listening outcome);

} // namespace vantrope

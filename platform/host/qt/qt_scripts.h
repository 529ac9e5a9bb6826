#pragma once
// Scripts run for a result: the engine's value as JSON text, as the host
// interface promises it.

#include <QString>
#include <QVariant>
#include <string>

#include "platform/host/types.h"

namespace parvello::host::qt {

// Runs `script` and hands back its value as JSON text, as the other engine
// does: undefined and functions become null, a thrown error is a failure.
QString json_result_wrapper(const std::string& script);
// What the wrapper's value means.
Result<std::string> script_result(const QVariant& value);

}  // namespace parvello::host::qt

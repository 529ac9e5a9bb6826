#pragma once
// Scripts in pages: the ones a page runs at each document's creation, and
// the ones run for a result (the engine's value as JSON text, as the host
// interface promises it).

#include <QString>
#include <QVariant>
#include <string>
#include <vector>

#include "platform/host/types.h"

class QWebEnginePage;

namespace parvello::host::qt {

// Adds `source` to the scripts `page` runs at document creation, in the
// main frame's main world.
void insert_document_script(QWebEnginePage* page, const QString& name, const QString& source);
// The same for each of `sources`, in order, named "<prefix>-0", "<prefix>-1"….
void insert_init_scripts(QWebEnginePage* page, const QString& prefix, const std::vector<std::string>& sources);

// Runs `script` and hands back its value as JSON text, as the other engine
// does: undefined and functions become null, a thrown error is a failure.
QString json_result_wrapper(const std::string& script);
// What the wrapper's value means.
Result<std::string> script_result(const QVariant& value);

}  // namespace parvello::host::qt

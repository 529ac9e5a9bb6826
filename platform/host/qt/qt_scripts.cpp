/*
 * Registers scripts that run as documents are created, and carries results back from scripts run
 * on demand: json_result_wrapper builds the text to run and script_result decodes its value.
 */
#include "platform/host/qt/qt_scripts.h"

#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "platform/host/qt/qt_strings.h"
#include "platform/json/json.h"

namespace parvello::host::qt {

void insert_document_script(QWebEnginePage* page, const QString& name, const QString& source) {
  QWebEngineScript s;
  s.setName(name);
  s.setSourceCode(source);
  s.setInjectionPoint(QWebEngineScript::DocumentCreation);
  s.setWorldId(QWebEngineScript::MainWorld);
  s.setRunsOnSubFrames(false);
  page->scripts().insert(s);
}

void insert_init_scripts(QWebEnginePage* page, const QString& prefix, const std::vector<std::string>& sources) {
  int i = 0;
  for (const auto& source : sources) {
    insert_document_script(page, QStringLiteral("%1-%2").arg(prefix).arg(i++), qs(source));
  }
}

QString json_result_wrapper(const std::string& script) {
  // The script is embedded as a JSON string literal, so its quotes and newlines cannot break the
  // wrapper, and the indirect eval runs it in global scope; `1+1` returns the string "2".
  return qs("(function(){try{var r=(0,eval)(" + json::write(json::Value(script)) +
            ");var t=JSON.stringify(r);return t===undefined?'null':t;}catch(e){return {error:String(e)};}})()");
}

Result<std::string> script_result(const QVariant& value) {
  if (value.typeId() == QMetaType::QString) return ss(value.toString());
  // Only the wrapper's catch returns an object; a script's own objects arrive as JSON text.
  if (value.typeId() == QMetaType::QVariantMap) {
    return std::unexpected(ss(value.toMap().value("error").toString()));
  }
  return std::string("null");
}

}  // namespace parvello::host::qt

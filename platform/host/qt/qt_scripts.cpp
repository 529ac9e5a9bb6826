#include "platform/host/qt/qt_scripts.h"

#include "platform/host/qt/qt_strings.h"
#include "platform/json/json.h"

namespace parvello::host::qt {

QString json_result_wrapper(const std::string& script) {
  return qs("(function(){try{var r=(0,eval)(" + json::write(json::Value(script)) +
            ");var t=JSON.stringify(r);return t===undefined?'null':t;}catch(e){return {error:String(e)};}})()");
}

Result<std::string> script_result(const QVariant& value) {
  if (value.typeId() == QMetaType::QString) return ss(value.toString());
  if (value.typeId() == QMetaType::QVariantMap) {
    return std::unexpected(ss(value.toMap().value("error").toString()));
  }
  return std::string("null");
}

}  // namespace parvello::host::qt

#pragma once
// The object a chrome page reaches through the web channel: its window's
// label, the one call `invoke`, the answers and events back, and
// `keysReady`, by which the page says its keyboard is where the keys held
// for its window belong (`window_keys.h`).

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <string>

namespace parvello::host::qt {

class BridgeObject final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString windowLabel READ windowLabel CONSTANT)
 public:
  // Carries out a call; answers go back through `answered` on the bridge,
  // if it still exists.
  using Call = std::function<void(double call_id, const QString& command, const QString& args_json,
                                  QPointer<BridgeObject> bridge)>;
  BridgeObject(std::string label, Call call, std::function<void()> keys_ready)
      : label_(std::move(label)), call_(std::move(call)), keys_ready_(std::move(keys_ready)) {}
  QString windowLabel() const { return QString::fromStdString(label_); }
  Q_INVOKABLE void invoke(double call_id, const QString& command, const QString& args_json);
  Q_INVOKABLE void keysReady();
  using QObject::event;

 signals:
  void answered(double call_id, bool ok, const QString& payload_json);
  void event(const QString& name, const QString& payload_json);

 private:
  std::string label_;
  Call call_;
  std::function<void()> keys_ready_;
};

}  // namespace parvello::host::qt

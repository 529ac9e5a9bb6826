#pragma once
// The engine's own zoom of a page. A turn of the wheel with Ctrl held goes
// first to the document under the pointer, in whichever frame; one that no
// document cancels, the engine answers by setting the page's factor a step
// of its own (0.1) up or down by itself. The browser keeps one zoom level
// for its window instead: the watch tells such a change from the factors the
// browser sets, for each of the engine's steps to become one step of that
// level.

namespace parvello::host::qt {

class EngineZoomWatch {
 public:
  // A turn of the wheel with Ctrl held goes to the page, whose factor is
  // `factor` while the engine has not had it.
  void wheel_sent(double factor);
  // The browser set the page's factor.
  void set(double factor);
  // A new document: the engine sets the page's factor afresh for it, which
  // is no turn of the wheel.
  void new_document();
  // Whether a change of the page's factor may be the engine's answer to a
  // turn, and is looked for.
  bool watching() const { return watching_; }
  // The page's factor is `factor` now: the engine's steps since it was last
  // seen or set, as many as the change holds, in when it grew. None when it
  // did not change or is not watched.
  int seen(double factor);

 private:
  double factor_ = 1.0;
  bool watching_ = false;
};

}  // namespace parvello::host::qt

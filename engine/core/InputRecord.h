#pragma once
// Where input that reaches the game outside a feeder's own frame loop is
// written down while a run is recorded: the control map's presses and
// axes, the window's pointers, host calls and ad completions posted by
// their backends. The replay's recorder implements it; whoever delivers
// input adds one call beside each event it delivers, main thread:
//   if (InputRecord* rec = InputRecord::active()) rec->press(InputLayerKind::Touch, name);
#include <string_view>

#include "engine/math/Vector.h"

namespace tw {

// Which of the input's layers an event reaches (Input::touch, virtualInput).
enum class InputLayerKind { Touch, Virtual };

class InputRecord {
 public:
  virtual void press(InputLayerKind layer, std::string_view name) = 0;
  virtual void release(InputLayerKind layer, std::string_view name) = 0;
  virtual void axis(InputLayerKind layer, std::string_view name, float value) = 0;
  virtual void pointerDown(int id, Vec2 at) = 0;
  virtual void pointerMove(int id, Vec2 at) = 0;
  virtual void pointerUp(int id, Vec2 at) = 0;
  // Every pointer ends where it is (the window lost its focus).
  virtual void pointersCancelled() = 0;
  virtual void hostCall(std::string_view object, std::string_view operation,
                        std::string_view text) = 0;
  virtual void adCompleted() = 0;

  // The record being written; null when nothing records.
  static InputRecord* active();
  static void setActive(InputRecord* record);

 protected:
  ~InputRecord() = default;
};

}  // namespace tw

#pragma once
#include <string>
#include <vector>

namespace tw {

class GameObject;

// A loaded scene: its name, build index (−1 when not in the build list) and
// root objects in order.
class Scene {
 public:
  const std::string& name() const { return name_; }
  int buildIndex() const { return buildIndex_; }
  const std::vector<GameObject*>& roots() const { return roots_; }
  // The scene that holds objects kept across scene loads.
  bool isPersistent() const { return persistent_; }

 private:
  friend class World;
  friend class Transform;
  friend class GameObject;
  std::string name_;
  int buildIndex_ = -1;
  bool persistent_ = false;
  std::vector<GameObject*> roots_;
};

}  // namespace tw

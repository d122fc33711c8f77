#include "engine/runtime/EngineTypes.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"

namespace tw {

void registerPhysicsTypes() {
  TW_REGISTER(Collider);
  TW_REGISTER(BoxCollider);
  TW_REGISTER(SphereCollider);
  TW_REGISTER(CapsuleCollider);
  TW_REGISTER(MeshCollider);
  TW_REGISTER(Rigidbody);
}

}  // namespace tw

#pragma once
// Walks its object over the navigation mesh toward a destination, avoiding
// the other agents. The engine's NavigationSystem moves every agent once a
// frame, after the every-frame hooks, by the frame's scaled time: the
// object's position follows the mesh, its rotation turns toward the
// direction of travel at `angularSpeed`. Moving the object's transform by
// hand places the agent there (as warp does).
//
// A destination off the mesh is replaced by the nearest point on it. The
// agent stops within `stoppingDistance` of it, braking on the way when
// `autoBraking` is set. `isStopped` holds the agent where it is and keeps
// its destination; clearing it walks on. A disabled agent (or one on an
// inactive object) stands still and keeps its destination for when it is
// enabled again.
//
// Plain fields may be changed at any time; they reach the crowd at the next
// navigation update.
#include "engine/scene/Component.h"

namespace tw {

class NavigationSystem;

class NavMeshAgent : public Component {
 public:
  float speed = 3.5f;           // top speed, m/s
  float acceleration = 8.0f;    // m/s², also used to brake
  float angularSpeed = 120.0f;  // degrees/s
  float stoppingDistance = 0.0f;
  float radius = 0.5f;
  float height = 2.0f;
  // Height of the object's origin above the mesh (its feet stand on it).
  float baseOffset = 0.0f;
  bool autoBraking = true;
  bool isStopped = false;

  // Asks for a path to `target`; the path is planned at the next navigation
  // update (pathPending until then).
  void setDestination(Vec3 target);
  // The destination on the mesh once planned, the asked one before that, and
  // the agent's position when none was asked for.
  Vec3 destination() const;
  // Drops the destination; the agent brakes and stands.
  void resetPath();
  // Moves the agent to the mesh point nearest `position` (its feet, below
  // the object by baseOffset) at once, keeping its destination. False (the
  // object does not move) when there is no mesh point near it.
  bool warp(Vec3 position);

  // Distance left along the path; 0 without a destination, infinite while
  // the path is still pending.
  float remainingDistance() const;
  bool hasPath() const;
  bool pathPending() const;
  Vec3 velocity() const;
  // The agent stands on the mesh and takes part in the crowd.
  bool isOnNavMesh() const { return crowdIndex_ >= 0; }

  void onCreate() override;
  void onEnable() override;
  void onDisable() override;

  TW_REFLECT(NavMeshAgent, Component) {
    TW_FIELD(speed);
    TW_FIELD(acceleration);
    TW_FIELD(angularSpeed);
    TW_FIELD(stoppingDistance);
    TW_FIELD(radius);
    TW_FIELD(height);
    TW_FIELD(baseOffset);
    TW_FIELD(autoBraking);
    TW_FIELD(isStopped);
    TW_PROPERTY("destination", destination, setDestination);
    TW_PROPERTY("remainingDistance", remainingDistance, refuseFloat);
    TW_PROPERTY("hasPath", hasPath, refuseBool);
    TW_PROPERTY("pathPending", pathPending, refuseBool);
    TW_PROPERTY("isOnNavMesh", isOnNavMesh, refuseBool);
    TW_PROPERTY("velocity", velocity, refuseVec3);
    TW_OP(resetPath);
  }

 private:
  friend class NavigationSystem;
  enum class PathState { None, Pending, Valid, Arrived };

  // Setters of the read-only values the runner can read.
  void refuseFloat(float);
  void refuseBool(bool);
  void refuseVec3(Vec3);
  void refuse() const;

  NavigationSystem* system_ = nullptr;
  // Registration with the system and the crowd.
  int agentIndex_ = -1;
  int crowdIndex_ = -1;
  // The destination asked for and not yet handed to the crowd.
  bool requested_ = false;
  Vec3 requestedTarget_{};
  PathState state_ = PathState::None;
  Vec3 target_{};   // on the mesh
  Vec3 pathEnd_{};  // where the path ended when the agent arrived
  // The last destination looked up on the mesh and what was found for it
  // (mesh 0: none yet), so that asking again for it costs no search.
  Vec3 lookedUp_{};
  Vec3 lookedUpOn_{};
  uint64_t lookedUpPoly_ = 0;
  uint64_t lookedUpMesh_ = 0;
  bool lookedUpFound_ = false;
  // What the crowd was last told, to pass on changes only.
  float appliedSpeed_ = -1;
  float appliedAcceleration_ = -1;
  float appliedRadius_ = -1;
  float appliedHeight_ = -1;
  bool appliedStopped_ = false;
  Vec3 lastWritten_{};
  bool warnedOffMesh_ = false;
};

}  // namespace tw

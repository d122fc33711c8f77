#include "engine/navigation/NavigationSystem.h"

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>

#include "engine/navigation/NavMeshAgent.h"
#include "engine/navigation/NavMeshBuilder.h"
#include "engine/navigation/NavMeshSurface.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace tw {
namespace {

constexpr int kQueryNodes = 2048;
constexpr int kMaxStraightPath = 256;
constexpr int kFirstCrowdCapacity = 64;
// Within this much beyond the stopping distance an agent counts as there:
// the crowd's own slow-down near the goal approaches it only gradually.
constexpr float kArriveEpsilon = 0.05f;
// Below this speed (m/s) an agent keeps its heading.
constexpr float kTurnMinSpeedSqr = 0.01f;

Vec3 vec(const float* p) {
  return {p[0], p[1], p[2]};
}

// Path length from the agent to the end of its path when the end is among
// the crowd's look-ahead corners.
bool distanceToEnd(const dtCrowdAgent& ag, float& d) {
  // The end flag sits on the last corner only when the crowd's look-ahead reaches the goal;
  // otherwise d is left untouched.
  if (ag.ncorners == 0 || !(ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END)) return false;
  Vec3 at = vec(ag.npos);
  d = 0;
  for (int i = 0; i < ag.ncorners; ++i) {
    Vec3 c = vec(&ag.cornerVerts[i * 3]);
    d += Vec3::distance(at, c);
    at = c;
  }
  return true;
}

// Clears the actual, planned and desired velocity together. The crowd moves vel towards nvel by a
// limited step, so an agent would otherwise coast on.
void stopMotion(dtCrowdAgent& ag) {
  for (int i = 0; i < 3; ++i) ag.vel[i] = ag.nvel[i] = ag.dvel[i] = 0;
}

}  // namespace

struct NavigationSystem::Detour {
  NavMeshPtr mesh;
  dtNavMeshQuery* query = nullptr;
  mutable uint64_t searches = 0;  // nearest-polygon searches made
  dtCrowd* crowd = nullptr;
  dtQueryFilter filter;
  NavMeshBuildSettings settings;
  Vec3 boundsMin{}, boundsMax{};
  int polygons = 0;
  int capacity = 0;
  int members = 0;
  // Scratch for path lengths beyond the crowd's look-ahead.
  mutable float straight[kMaxStraightPath * 3];

  ~Detour() { clear(); }
  void clearCrowd() {
    if (crowd) dtFreeCrowd(crowd);
    crowd = nullptr;
    capacity = members = 0;
  }
  // Users go before what they use: crowd and query both point to the mesh, so it is released last.
  void clear() {
    clearCrowd();
    if (query) dtFreeNavMeshQuery(query);
    query = nullptr;
    mesh.reset();
    polygons = 0;
  }

  // The mesh point nearest p: a small search first, then one over the whole
  // mesh, so that a point far off still finds the nearest polygon.
  bool nearest(Vec3 p, Vec3 near, dtPolyRef& ref, Vec3& out) const {
    if (!query) return false;
    const float c[3] = {p.x, p.y, p.z};
    float pt[3];
    ref = 0;
    const float ext[3] = {near.x, near.y, near.z};
    ++searches;
    if (dtStatusSucceed(query->findNearestPoly(c, ext, &filter, &ref, pt)) && ref) {
      out = vec(pt);
      return true;
    }
    return false;
  }
  bool nearestAnywhere(Vec3 p, dtPolyRef& ref, Vec3& out) const {
    if (nearest(p, {2, 2, 2}, ref, out) && Vec3::distance(p, out) <= 2.0f) return true;
    Vec3 far{std::max(std::fabs(p.x - boundsMin.x), std::fabs(p.x - boundsMax.x)) + 1,
             std::max(std::fabs(p.y - boundsMin.y), std::fabs(p.y - boundsMax.y)) + 1,
             std::max(std::fabs(p.z - boundsMin.z), std::fabs(p.z - boundsMax.z)) + 1};
    return nearest(p, far, ref, out);
  }
};

NavigationSystem::NavigationSystem(Engine& engine)
    : engine_(engine), dt_(std::make_unique<Detour>()) {
  agents_.reserve(256);
  surfaces_.reserve(16);
  // One report per scene load for agents left without a mesh.
  engine_.addSceneListener([this](const Scene&) { reportedNoMesh_ = false; });
}

NavigationSystem::~NavigationSystem() {
  for (NavMeshAgent* a : agents_) {
    a->crowdIndex_ = -1;
    a->agentIndex_ = -1;
    a->system_ = nullptr;
  }
  for (NavMeshSurface* s : surfaces_) s->system_ = nullptr;
}

bool NavigationSystem::hasMesh() const {
  return dt_->mesh != nullptr;
}
int NavigationSystem::polygonCount() const {
  return dt_->polygons;
}
int NavigationSystem::agentsOnMesh() const {
  return dt_->members;
}

uint64_t NavigationSystem::meshSearches() const {
  return dt_->searches;
}

bool NavigationSystem::samplePosition(Vec3 position, float maxDistance, Vec3& hit) const {
  dtPolyRef ref = 0;
  Vec3 out;
  // The search volume is a box whose corners lie beyond maxDistance: with 1, a point 1.7 away
  // could be found, and the distance test turns it down. A negative maxDistance counts as 0; hit
  // stays untouched on failure.
  float e = std::max(maxDistance, 0.0f);
  if (!dt_->nearest(position, {e, e, e}, ref, out) || Vec3::distance(position, out) > e)
    return false;
  hit = out;
  return true;
}

// ---- surfaces and the mesh ---------------------------------------------------

void NavigationSystem::addSurface(NavMeshSurface& surface) {
  if (std::find(surfaces_.begin(), surfaces_.end(), &surface) != surfaces_.end()) return;
  surfaces_.push_back(&surface);
  dirty_ = true;
}

void NavigationSystem::removeSurface(NavMeshSurface& surface) {
  auto it = std::find(surfaces_.begin(), surfaces_.end(), &surface);
  if (it == surfaces_.end()) return;
  // Erasing in place keeps the order of enabling, which decides whose settings build() takes.
  surfaces_.erase(it);
  dirty_ = true;
}

void NavigationSystem::rebuildIfNeeded() {
  if (!dirty_) return;
  // Stays cleared even if the build fails, so a failure is not repeated every frame but waits for
  // the next surface change.
  dirty_ = false;
  build();
}

void NavigationSystem::reportNoMesh(const std::string& why) {
  // The first reason wins: after a failed build the specific message is out, and the general one
  // from onFrameBegin() is dropped.
  if (reportedNoMesh_) return;
  reportedNoMesh_ = true;
  Scene* scene = engine_.activeScene();
  Log::error("navigation: no navigation mesh" +
             (scene ? " in scene \"" + scene->name() + "\"" : std::string()) + " (" + why +
             "); navigation agents stand still");
}

void NavigationSystem::build() {
  NavMeshInput input;
  int skipped = 0;
  if (!surfaces_.empty()) {
    const NavMeshSurface& first = *surfaces_.front();
    input.settings = {first.agentRadius,   first.agentHeight, first.agentMaxClimb,
                      first.agentMaxSlope, first.cellSize,    first.cellHeight};
  }
  for (NavMeshSurface* s : surfaces_) appendSurface(*s, input, skipped);
  if (skipped > 0)
    Log::warning("navigation mesh: " + std::to_string(skipped) +
                 " malformed entries of NavMeshSurface triangles or obstacles were left out "
                 "(non-finite values, or a list not made of whole triangles or centre/size pairs)");

  uint64_t hash = input.hash();
  if (dt_->mesh && hash == builtHash_) {
    for (NavMeshAgent* a : agents_)
      if (a->crowdIndex_ < 0) joinCrowd(*a);
    return;
  }

  for (NavMeshAgent* a : agents_) a->crowdIndex_ = -1;
  slots_.clear();
  dt_->clear();
  ++meshNumber_;
  builtHash_ = 0;
  if (surfaces_.empty()) return;

  NavMeshBuildResult r = buildNavMesh(input);
  if (!r.adjusted.empty()) Log::warning("navigation mesh: settings adjusted: " + r.adjusted);
  if (!r.mesh) {
    reportNoMesh("building from the NavMeshSurfaces failed: " + r.error);
    return;
  }
  dt_->query = dtAllocNavMeshQuery();
  if (!dt_->query || dtStatusFailed(dt_->query->init(r.mesh.get(), kQueryNodes))) {
    dt_->clear();
    reportNoMesh("out of memory for the mesh queries");
    return;
  }
  dt_->mesh = std::move(r.mesh);
  dt_->settings = input.settings;
  dt_->boundsMin = r.boundsMin;
  dt_->boundsMax = r.boundsMax;
  dt_->polygons = r.polygons;
  builtHash_ = hash;
  int capacity = kFirstCrowdCapacity;
  while (capacity < static_cast<int>(agents_.size())) capacity *= 2;
  makeCrowd(capacity);
}

// Needs a mesh in dt_. A Detour crowd has a fixed capacity, so growing means a new one: all old
// indices become invalid, and joinCrowd() finds each agent a new place and has it plan again.
void NavigationSystem::makeCrowd(int capacity) {
  dt_->clearCrowd();
  for (NavMeshAgent* a : agents_) a->crowdIndex_ = -1;
  slots_.assign(static_cast<size_t>(capacity), nullptr);
  float maxRadius = std::max(dt_->settings.agentRadius, 0.5f);
  for (NavMeshAgent* a : agents_) maxRadius = std::max(maxRadius, a->radius);
  dt_->crowd = dtAllocCrowd();
  if (!dt_->crowd || !dt_->crowd->init(capacity, maxRadius, dt_->mesh.get())) {
    dt_->clearCrowd();
    slots_.clear();
    Log::error("navigation: the agent crowd could not be made (out of memory)");
    return;
  }
  dt_->capacity = capacity;
  dtObstacleAvoidanceParams avoid;
  avoid.velBias = 0.5f;
  avoid.weightDesVel = 2.0f;
  avoid.weightCurVel = 0.75f;
  avoid.weightSide = 0.75f;
  avoid.weightToi = 2.5f;
  avoid.horizTime = 2.5f;
  avoid.gridSize = 33;
  avoid.adaptiveDivs = 7;
  avoid.adaptiveRings = 2;
  avoid.adaptiveDepth = 5;
  dt_->crowd->setObstacleAvoidanceParams(0, &avoid);
  for (NavMeshAgent* a : agents_) joinCrowd(*a);
}

// ---- agents ------------------------------------------------------------------

void NavigationSystem::addAgent(NavMeshAgent& agent) {
  if (agent.agentIndex_ >= 0) return;
  agent.agentIndex_ = static_cast<int>(agents_.size());
  agents_.push_back(&agent);
  agent.lastWritten_ = agent.transform().position();
  // While the surfaces changed, the next build places every agent.
  if (dt_->crowd && !dirty_) joinCrowd(agent);
}

void NavigationSystem::removeAgent(NavMeshAgent& agent) {
  if (agent.agentIndex_ < 0) return;
  leaveCrowd(agent);
  size_t i = static_cast<size_t>(agent.agentIndex_);
  // Removal in constant time: the last agent fills the gap and learns its new index. If the
  // removed agent is itself the last, that writes its own index, so -1 has to be set at the end.
  agents_[i] = agents_.back();
  agents_[i]->agentIndex_ = static_cast<int>(i);
  agents_.pop_back();
  agent.agentIndex_ = -1;
}

bool NavigationSystem::joinCrowd(NavMeshAgent& agent) {
  if (!dt_->crowd || agent.crowdIndex_ >= 0) return agent.crowdIndex_ >= 0;
  Transform& t = agent.transform();
  // The transform sits baseOffset above the mesh point; writePose() adds the offset back.
  Vec3 at = t.position() - Vec3::up() * agent.baseOffset;
  float reach = std::max(agent.radius * 2, 1.0f);
  dtPolyRef ref = 0;
  Vec3 on;
  if (!dt_->nearest(at, {reach, std::max(agent.height, 2.0f), reach}, ref, on)) {
    if (!agent.warnedOffMesh_) {
      agent.warnedOffMesh_ = true;
      Log::warning("NavMeshAgent on " + agent.gameObject().path() +
                   ": not on or near the navigation mesh; it stands still");
    }
    // Without another move the frame loop will not try again, which spares a search per frame.
    agent.lastWritten_ = t.position();
    return false;
  }
  if (dt_->members >= dt_->capacity) {
    // makeCrowd() joins the agents in agents_, this one included, as addAgent() lists it before
    // joining. Going on from here would add it twice.
    makeCrowd(dt_->capacity * 2);
    return agent.crowdIndex_ >= 0;
  }
  dtCrowdAgentParams p{};
  p.radius = std::max(agent.radius, 0.0f);
  p.height = std::max(agent.height, 0.01f);
  p.maxAcceleration = std::max(agent.acceleration, 0.0f);
  // Holds only until the forced syncParams() below sets the real speed.
  p.maxSpeed = 0;
  // A radius of 0.5 looks for neighbours within 6 m and optimizes its path over up to 15 m; the
  // floor of 0.1 keeps both ranges above zero for tiny agents.
  p.collisionQueryRange = std::max(p.radius, 0.1f) * 12.0f;
  p.pathOptimizationRange = std::max(p.radius, 0.1f) * 30.0f;
  p.separationWeight = 2.0f;
  p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                  DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
  p.obstacleAvoidanceType = 0;
  p.queryFilterType = 0;
  const float pos[3] = {on.x, on.y, on.z};
  int idx = dt_->crowd->addAgent(pos, &p);
  if (idx < 0) return false;
  ++dt_->members;
  agent.crowdIndex_ = idx;
  slots_[static_cast<size_t>(idx)] = &agent;
  agent.warnedOffMesh_ = false;
  agent.lastWritten_ = t.position();
  agent.appliedStopped_ = false;
  syncParams(agent, true);
  // An agent that had somewhere to go (before it was disabled, warped or
  // the mesh was rebuilt) plans again from where it stands.
  if (!agent.requested_ && agent.state_ != NavMeshAgent::PathState::None) {
    agent.requested_ = true;
    agent.requestedTarget_ = agent.target_;
    // Pending, since the new place has no path yet; with Valid or Arrived, submitTarget() would
    // see the same target and send nothing.
    agent.state_ = NavMeshAgent::PathState::Pending;
  }
  return true;
}

void NavigationSystem::leaveCrowd(NavMeshAgent& agent) {
  if (agent.crowdIndex_ < 0) return;
  if (dt_->crowd) {
    dt_->crowd->removeAgent(agent.crowdIndex_);
    --dt_->members;
  }
  slots_[static_cast<size_t>(agent.crowdIndex_)] = nullptr;
  agent.crowdIndex_ = -1;
}

void NavigationSystem::syncParams(NavMeshAgent& agent, bool force) {
  dtCrowdAgent* ag = dt_->crowd->getEditableAgent(agent.crowdIndex_);
  float speed = agent.isStopped ? 0.0f : std::max(agent.speed, 0.0f);
  float accel = std::max(agent.acceleration, 0.0f);
  // Braking: no faster than what the acceleration can still stop within the
  // path left before the stopping distance.
  float left = 0;
  // The limit is sqrt(2 * acceleration * distance): with acceleration 8, 1.5 m left and a stopping
  // distance of 0.5, it is sqrt(16) + 0.05 = 4.05 m/s. The 0.05 keeps the agent creeping where the
  // root falls to 0.
  if (agent.autoBraking && agent.state_ == NavMeshAgent::PathState::Valid &&
      distanceToEnd(*ag, left))
    speed = std::min(
        speed, std::sqrt(2.0f * accel * std::max(left - agent.stoppingDistance, 0.0f)) + 0.05f);
  if (!force && speed == agent.appliedSpeed_ && accel == agent.appliedAcceleration_ &&
      agent.radius == agent.appliedRadius_ && agent.height == agent.appliedHeight_ &&
      agent.isStopped == agent.appliedStopped_)
    return;
  // Only at the moment the hold begins: the agent halts at once instead of slowing down by its
  // acceleration.
  if (agent.isStopped && !agent.appliedStopped_) stopMotion(*ag);
  dtCrowdAgentParams p = ag->params;
  p.maxSpeed = speed;
  p.maxAcceleration = accel;
  p.radius = std::max(agent.radius, 0.0f);
  p.height = std::max(agent.height, 0.01f);
  p.collisionQueryRange = std::max(p.radius, 0.1f) * 12.0f;
  p.pathOptimizationRange = std::max(p.radius, 0.1f) * 30.0f;
  // A held agent samples no avoidance velocities (it has no speed to share)
  // but is still pushed apart from agents that walk into it.
  if (agent.isStopped) {
    p.updateFlags &= static_cast<unsigned char>(~DT_CROWD_OBSTACLE_AVOIDANCE);
  } else {
    p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
  }
  dt_->crowd->updateAgentParameters(agent.crowdIndex_, &p);
  agent.appliedSpeed_ = speed;
  agent.appliedAcceleration_ = accel;
  agent.appliedRadius_ = agent.radius;
  agent.appliedHeight_ = agent.height;
  agent.appliedStopped_ = agent.isStopped;
}

void NavigationSystem::submitTarget(NavMeshAgent& agent) {
  agent.requested_ = false;
  dtPolyRef ref = 0;
  Vec3 on;
  if (agent.lookedUpMesh_ == meshNumber_ && agent.lookedUp_ == agent.requestedTarget_) {
    ref = static_cast<dtPolyRef>(agent.lookedUpPoly_);
    on = agent.lookedUpOn_;
  } else {
    agent.lookedUpFound_ = dt_->nearestAnywhere(agent.requestedTarget_, ref, on);
    agent.lookedUp_ = agent.requestedTarget_;
    agent.lookedUpOn_ = on;
    agent.lookedUpPoly_ = ref;
    agent.lookedUpMesh_ = meshNumber_;
  }
  if (!agent.lookedUpFound_) {
    agent.state_ = NavMeshAgent::PathState::None;
    return;
  }
  // Asking again for where the agent already goes (a chaser that sets its
  // destination every frame) keeps the path it has.
  bool same = Vec3::distance(on, agent.target_) < 1e-3f;
  if (same && (agent.state_ == NavMeshAgent::PathState::Valid ||
               agent.state_ == NavMeshAgent::PathState::Arrived))
    return;
  agent.target_ = on;
  const float pos[3] = {on.x, on.y, on.z};
  if (dt_->crowd->requestMoveTarget(agent.crowdIndex_, ref, pos)) {
    agent.state_ = NavMeshAgent::PathState::Pending;
  } else {
    agent.state_ = NavMeshAgent::PathState::None;
  }
}

bool NavigationSystem::warp(NavMeshAgent& agent, Vec3 position) {
  rebuildIfNeeded();
  dtPolyRef ref = 0;
  Vec3 on;
  float reach = std::max(agent.radius * 2, 1.0f);
  if (!dt_->nearest(position, {reach, std::max(agent.height, 2.0f), reach}, ref, on)) return false;
  Transform& t = agent.transform();
  t.setPosition(on + Vec3::up() * agent.baseOffset);
  if (agent.crowdIndex_ >= 0) {
    // Joining anew drops the old corridor, which starts at the old place; joinCrowd() then asks
    // for the same target again.
    leaveCrowd(agent);
    joinCrowd(agent);
  }
  agent.lastWritten_ = t.position();
  return true;
}

void NavigationSystem::resetPath(NavMeshAgent& agent) {
  if (agent.crowdIndex_ < 0 || !dt_->crowd) return;
  dt_->crowd->resetMoveTarget(agent.crowdIndex_);
}

float NavigationSystem::remainingDistance(const NavMeshAgent& agent) const {
  if (agent.crowdIndex_ < 0 || !dt_->crowd)
    return Vec3::distance(agent.transform().position() - Vec3::up() * agent.baseOffset,
                          agent.target_);
  const dtCrowdAgent& ag = *dt_->crowd->getAgent(agent.crowdIndex_);
  if (agent.state_ == NavMeshAgent::PathState::Arrived)
    return Vec3::distance(vec(ag.npos), agent.pathEnd_);
  float d = 0;
  if (distanceToEnd(ag, d)) return d;
  int n = 0;
  const float* start = ag.npos;
  // The goal is beyond the look-ahead, so the whole corridor is pulled into a straight path and
  // measured. A path of more than 256 points is measured up to the last one that fits.
  if (dtStatusFailed(dt_->query->findStraightPath(
          start, ag.corridor.getTarget(), ag.corridor.getPath(), ag.corridor.getPathCount(),
          dt_->straight, nullptr, nullptr, &n, kMaxStraightPath)) ||
      n == 0)
    return Vec3::distance(vec(ag.npos), agent.target_);
  Vec3 at = vec(start);
  for (int i = 0; i < n; ++i) {
    Vec3 c = vec(&dt_->straight[i * 3]);
    d += Vec3::distance(at, c);
    at = c;
  }
  return d;
}

Vec3 NavigationSystem::velocity(const NavMeshAgent& agent) const {
  if (agent.crowdIndex_ < 0 || !dt_->crowd) return {};
  return vec(dt_->crowd->getAgent(agent.crowdIndex_)->vel);
}

// ---- frame -------------------------------------------------------------------

void NavigationSystem::onFrameBegin() {
  rebuildIfNeeded();
  if (!dt_->mesh && !agents_.empty())
    reportNoMesh("the loaded scenes have no active NavMeshSurface");
}

void NavigationSystem::onAfterUpdate() {
  rebuildIfNeeded();
  if (!dt_->crowd) return;
  const float dt = engine_.time().deltaTime();

  for (size_t i = 0; i < agents_.size(); ++i) {
    NavMeshAgent& a = *agents_[i];
    Vec3 at = a.transform().position();
    // Someone moved the object: the agent goes where it was put.
    if ((at - a.lastWritten_).sqrLength() > 1e-6f) {
      if (a.crowdIndex_ >= 0) {
        warp(a, at - Vec3::up() * a.baseOffset);
      } else {
        joinCrowd(a);
      }
    }
    if (a.crowdIndex_ < 0) continue;
    if (a.requested_) submitTarget(a);
    syncParams(a, false);
  }

  if (dt > 0) {
    const auto detourStart = std::chrono::steady_clock::now();
    dt_->crowd->update(dt, nullptr);
    libraryTime_ += std::chrono::steady_clock::now() - detourStart;
  }

  for (size_t i = 0; i < agents_.size(); ++i) {
    NavMeshAgent& a = *agents_[i];
    if (a.crowdIndex_ < 0) continue;
    dtCrowdAgent& ag = *dt_->crowd->getEditableAgent(a.crowdIndex_);
    using S = NavMeshAgent::PathState;
    if (a.state_ == S::Pending) {
      if (ag.targetState == DT_CROWDAGENT_TARGET_VALID) {
        a.state_ = S::Valid;
      } else if (ag.targetState == DT_CROWDAGENT_TARGET_FAILED ||
                 ag.targetState == DT_CROWDAGENT_TARGET_NONE) {
        a.state_ = S::None;
      }
    }
    if (a.state_ == S::Valid && ag.targetState == DT_CROWDAGENT_TARGET_VALID) {
      float left = 0;
      bool atEnd =
          ag.ncorners == 0 ||
          (distanceToEnd(ag, left) && left <= std::max(a.stoppingDistance, 0.0f) + kArriveEpsilon);
      if (atEnd) {
        a.pathEnd_ = vec(ag.corridor.getTarget());
        a.state_ = S::Arrived;
        dt_->crowd->resetMoveTarget(a.crowdIndex_);
        stopMotion(ag);
      }
    }
    writePose(a, dt);
  }
}

void NavigationSystem::writePose(NavMeshAgent& agent, float dt) {
  const dtCrowdAgent& ag = *dt_->crowd->getAgent(agent.crowdIndex_);
  Transform& t = agent.transform();
  Vec3 pos = vec(ag.npos) + Vec3::up() * agent.baseOffset;
  Vec3 flat{ag.vel[0], 0, ag.vel[2]};
  bool turn = dt > 0 && flat.sqrLength() > kTurnMinSpeedSqr;
  if (!turn && pos == agent.lastWritten_) return;
  if (turn) {
    Quat want = Quat::lookRotation(flat);
    t.setPositionAndRotation(pos, Quat::rotateTowards(t.rotation(), want, agent.angularSpeed * dt));
  } else {
    t.setPosition(pos);
  }
  // Read back instead of taken from pos, so the next comparison sees the value the transform
  // itself returns.
  agent.lastWritten_ = t.position();
}

}  // namespace tw

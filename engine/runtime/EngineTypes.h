#pragma once

namespace tw {

// Registers every component type of the runtime, once; one explicit list.
void registerEngineTypes();

// Per-subsystem lists, called by registerEngineTypes.
void registerSceneTypes();
void registerUiTypes();
void registerVirtualControlTypes();
void registerPhysicsTypes();
void registerParticleTypes();
void registerAnimationTypes();
void registerNavigationTypes();
void registerAudioTypes();
void registerRenderTypes();
void registerStandardTypes();

}  // namespace tw

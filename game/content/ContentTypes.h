#pragma once

namespace tw::game {

// Registers the app shell's start-up and content components.
void registerContentTypes();

}  // namespace tw::game

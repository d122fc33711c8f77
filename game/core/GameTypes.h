#pragma once

namespace tw {

// Registers every component type of the two games; one explicit list.
void registerGameTypes();

}  // namespace tw

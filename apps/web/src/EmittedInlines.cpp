// Inline members that clang 14, compiling for WebAssembly, calls under one
// name where it emitted them under another: a class's complete-object
// destructor, which it treats as the same as the base-object one and then
// does not emit (seen from a coroutine's frame). Each is defined here under
// the name called, as the WebAssembly C++ ABI has it (a destructor returns
// `this`).
#include "engine/core/Asset.h"

namespace tw::web {

using SpriteRef = AssetRef<Sprite>;
SpriteRef* destroySpriteRef(SpriteRef* ref) __asm__("_ZN2tw8AssetRefINS_6SpriteEED1Ev");
__attribute__((weak)) SpriteRef* destroySpriteRef(SpriteRef* ref) {
  ref->~SpriteRef();
  return ref;
}

}  // namespace tw::web

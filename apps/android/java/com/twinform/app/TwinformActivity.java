package com.twinform.app;

import org.libsdl.app.SDLActivity;

/**
 * The app's activity: SDL's activity runs the game's SDL_main from libmain.so
 * on a thread of its own, with a GL ES surface, touch, keys and sound.
 */
public class TwinformActivity extends SDLActivity {
  /** Loaded in this order: SDL first, then the sound library the game links to, then the game. */
  @Override
  protected String[] getLibraries() {
    return new String[] {"c++_shared", "SDL2", "openal", "main"};
  }

  /**
   * The game's command-line options, such as --scene or --setting KEY=VALUE, from the
   * starting intent's "arguments" (adb shell am start ... --esa arguments a,b); none by default.
   */
  @Override
  protected String[] getArguments() {
    String[] given = getIntent().getStringArrayExtra("arguments");
    return given != null ? given : new String[0];
  }
}

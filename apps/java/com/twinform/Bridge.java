package com.twinform;

/** The way back from a Java host into the game: a call of an operation, by name, on a scene object. */
public final class Bridge {
  private Bridge() {}

  /** Queues OPERATION with TEXT for the scene object named OBJECT; delivered on the game's main thread. */
  public static native void sendMessage(String object, String operation, String text);
}

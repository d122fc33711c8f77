package com.android.boot.faker;

/** A stand-in host for tests: answers "OpenGameOne" with a quantity reward, and echoes. */
public class AndroidHelper {
  public static int invoked = 0;

  public AndroidHelper() {}

  public void invoke(String text) {
    invoked++;
    if (text.equals("OpenGameOne")) {
      com.twinform.Bridge.sendMessage("AndroidReceiver", "CustomReward", "Coinm9");
    } else if (text.equals("OpenChinese")) {
      com.twinform.Bridge.sendMessage("AndroidReceiver", "GetAndroidMsg", "奖励");
    } else if (text.startsWith("OpenEcho")) {
      // Sends back what it got, so that a text can be checked both ways.
      com.twinform.Bridge.sendMessage("AndroidReceiver", "GetAndroidMsg", text.substring(8));
    }
  }
}

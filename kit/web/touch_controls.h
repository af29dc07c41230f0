// The page side of the touch controls (touch_controls.js), as web_input.cpp calls it.
#pragma once

extern "C" {

// Called by StartInput: the stick and buttons, hidden until the page sees a touch.
void brakka_touch_open();
// Called by StopInput: the controls taken away with the game.
void brakka_touch_close();
// Called when a key goes down or a pad presses anything: the controls hide until the next touch.
void brakka_touch_hide();
}

// The preview of a picture tip whose picture has big layers, decoded in steps: the tip is painted
// at once with a white box in place of the preview, those layers are decoded at the size the
// preview asks for a part a step in an idle task, and the tip is painted again from those
// decodes, which are the decodes at once, so that it shows the pixels the tip painted in one go
// shows. One tip shows at a time: a tip of another item or window drops the decodes of the last.
#pragma once

struct ItemListBinding;
struct PictureIoContext;
struct WindowRecord;

// A tip is shown for the binding's tip item in the window: the decodes of another tip go.
void tip_steps_follow(ItemListBinding* binding, WindowRecord* window);
// Lets the conversion of the tip's preview take the decodes made ahead; the big layers not yet
// decoded are noted, left out and decoded in steps.
void tip_steps_attach(PictureIoContext* context);
// After the conversion: true when a layer was left out (the preview is not the picture yet).
bool tip_steps_left_out();

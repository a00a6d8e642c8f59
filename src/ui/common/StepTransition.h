#pragma once

class QWidget;

// The look of a wizard's step change: a picture of the screen that was shown slides a third of
// its width towards the leading edge and fades out, over `viewport`, above the new screen. The
// new screen is in place and usable at once; the picture takes no mouse input and goes when
// the animation ends.
namespace StepTransition {

void leave(QWidget *previous, QWidget *viewport, int durationMs);

} // namespace StepTransition

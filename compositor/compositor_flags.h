// The flag bits of the compositor's records in one place: the context's `flags` and `flags2`,
// the entry's `flags` and `flags2`, the compositor's own bits of a column layer, the step states
// and the background words. Every compositor file tests these names, never the numbers.
#pragma once
#include <cstdint>

// Context `flags`.
constexpr uint32_t kContextPalettesLoaded = 0x1;
constexpr uint32_t kContextComposeNothing = 0x2;     // the view's framebuffer could not be made
constexpr uint32_t kContextViewReset = 0x4;          // the view's flag byte is set up again
constexpr uint32_t kContextViewNoChecker = 0x8;      // the view draws no checkerboard
constexpr uint32_t kContextAbort = 0x10;             // the frame was aborted
constexpr uint32_t kContextViewFlag6 = 0x20;         // with 0x8 clear: the view gets its bit 6
constexpr uint32_t kContextPlainSize = 0x40;         // size without pixel aspect or view update
constexpr uint32_t kContextWaveform = 0x80;          // draw the waveform strip
constexpr uint32_t kContextStartCallback = 0x100;    // call the frame-start callback
constexpr uint32_t kContextInfoText = 0x200;         // draw the info text
constexpr uint32_t kContextClapFrame = 0x400;        // the next picture step draws the clap frame
constexpr uint32_t kContextClapBlack = 0x800;        // the clap frame is plain black
constexpr uint32_t kContextExplicitSize = 0x1000;    // output size given to compositor_init
constexpr uint32_t kContextChecker = 0x8000;         // transparency shown as a checkerboard
constexpr uint32_t kContextViewValues = 0x10000;     // `view_values` apply to every layer
constexpr uint32_t kContextNoBackground = 0x40000;   // entries composed on transparent pixels
constexpr uint32_t kContextOutOfMemory = 0x80000;    // set by rendering; the step answers 1000
constexpr uint32_t kContextRenderer16 = 0x100000;    // a 16-bit renderer is installed
constexpr uint32_t kContextFit = 0x400000;           // fit the picture into the requested size
constexpr uint32_t kContextBarsBeside = 0x800000;    // bars left and right of a fitted picture
constexpr uint32_t kContextBarsAbove = 0x1000000;    // bars above and below a fitted picture
constexpr uint32_t kContextKeep16 = 0x4000000;       // keep the finished frame in 16-bit pixels
constexpr uint32_t kContextSwapProxies = 0x8000000;  // reverses which layers hold full pictures
constexpr uint32_t kContextNoOpacity = 0x10000000;   // layer opacity values are not applied
constexpr uint32_t kContextNoFocus = 0x20000000;     // layer focus values are not applied
constexpr uint32_t kContextSoundOff = 0x40000000;    // no sound-item callback, no waveform
constexpr uint32_t kContextSafeArea = 0x80000000;    // draw the safe-area frame

// Context `flags2` (frame preparation and rendering).
constexpr uint32_t kContext2FieldMotion = 0x1;      // some layer moves between the two fields
constexpr uint32_t kContext2Interlaced = 0x2;
constexpr uint32_t kContext2SecondField = 0x4;
constexpr uint32_t kContext2OddFirst = 0x8;
constexpr uint32_t kContext2Highlight = 0x80;
constexpr uint32_t kContext2Pick = 0x100;
constexpr uint32_t kContext2SuperWidth = 0x200;
constexpr uint32_t kContext2SuperHeight = 0x400;
constexpr uint32_t kContext2InfoLayout = 0x3000;
constexpr uint32_t kContext2InfoRelative = 0x4000;
constexpr uint32_t kContext2SmoothCache = 0x10000;
constexpr uint32_t kContext2HeldSplit = 0x20000;     // a held picture's first frame was composed
constexpr uint32_t kContext2StereoPair = 0x80000;
constexpr uint32_t kContext2LeftEye = 0x100000;
constexpr uint32_t kContext2RightEye = 0x200000;
constexpr uint32_t kContext2SecondEye = 0x400000;
constexpr uint32_t kContext2GreyChannel = 0x1E000000;

// Entry `flags`.
constexpr uint64_t kEntryLayersBuilt = 0x1;
constexpr uint64_t kEntryPalettesLoaded = 0x2;
constexpr uint64_t kEntryInactive = 0x4;
constexpr uint64_t kEntryCurrent = 0x8;
constexpr uint64_t kEntryExplicitSize = 0x10;
constexpr uint64_t kEntryWatching = 0x20;
constexpr uint64_t kEntryTransitionTwos = 0x40;  // its transition frames are composed in pairs
constexpr uint64_t kEntryDisabled = 0x80;
constexpr uint64_t kEntryBackgroundKnown = 0x100;
// Skipped: an owner that walks its entries passes this one over (the camera window's entry while
// "Exposure sheet mode" is off), but frame rendering composes it, unlike a disabled entry.
constexpr uint64_t kEntrySkipped = 0x200;
constexpr uint64_t kEntryOpenEnd = 0x400;
constexpr uint64_t kEntryStaysActive = 0x800;
constexpr uint64_t kEntryMovieRate = 0x1000;
constexpr uint64_t kEntryFrameKeep = 0x1FFB;     // what a new frame keeps of the flags
// Presence bits of the frame's effect sets.
constexpr uint64_t kEntryFade = 0x2000;
constexpr uint64_t kEntryFocus = 0x4000;
constexpr uint64_t kEntryColour = 0x8000;
constexpr uint64_t kEntryMask = 0x10000;
constexpr uint64_t kEntryPath = 0x20000;
constexpr uint64_t kEntryAlpha = 0x40000;
constexpr uint64_t kEntryCross = 0x80000;
constexpr uint64_t kEntryKind10Mask = 0x100000;
constexpr uint64_t kEntryDark = 0x200000;
constexpr uint64_t kEntrySaturation = 0x400000;
constexpr uint64_t kEntryQuickfocus = 0x800000;
constexpr uint64_t kEntryInvertA = 0x1000000;
constexpr uint64_t kEntryInvertR = 0x2000000;
constexpr uint64_t kEntryInvertG = 0x4000000;
constexpr uint64_t kEntryInvertB = 0x8000000;
constexpr uint64_t kEntryThreshold = 0x10000000;
constexpr uint64_t kEntryAmplify = 0x20000000;
constexpr uint64_t kEntryAmpalpha = 0x40000000;
constexpr uint64_t kEntryHue = 0x80000000;

// Entry `flags2` (its low 16 bits are cleared for each frame).
constexpr uint64_t kEntry2FromY = 0x1;
constexpr uint64_t kEntry2FromR = 0x2;
constexpr uint64_t kEntry2FromG = 0x4;
constexpr uint64_t kEntry2FromB = 0x8;
constexpr uint64_t kEntry2Hard = 0x10;
constexpr uint64_t kEntry2Ease = 0x20;
constexpr uint64_t kEntry2CompChain = 0x40;
constexpr uint64_t kEntry2CompOutsideCross = 0x80;
constexpr uint64_t kEntry2Finefocus1 = 0x100;
constexpr uint64_t kEntry2Finefocus2 = 0x200;
constexpr uint64_t kEntry2Finefocus3 = 0x400;
constexpr uint64_t kEntry2Linearfocus = 0x800;
constexpr uint64_t kEntry2Fraction = 0x1000;
constexpr uint64_t kEntry2Multi = 0x2000;
constexpr uint64_t kEntry2Peelfocus = 0x4000;
constexpr uint64_t kEntry2HueCut = 0x8000;

// Column layer bits the compositor sets. The camera's bits are in camera/mover_state.h; the
// geometry levels of kinds 9, 11, 15, 18 and 19 are marked with its class bits.
constexpr uint32_t kLayerListed = 0x1;          // added to the frame-contents lists
constexpr uint32_t kLayerMaskKind = 0x2;
constexpr uint32_t kLayerPathItem = 0x40;        // X item or directional-focus layer
constexpr uint32_t kLayerCombinedMask = 0x80;
constexpr uint32_t kLayerShadow = 0x100;
constexpr uint32_t kLayerSwitchedOff = 0x10000;
constexpr uint32_t kLayerDirectionalFocus = 0x8000000;
constexpr uint32_t kLayerComp = 0x10000000;
constexpr uint32_t kLayerColumnFlag10 = 0x20000000;
constexpr uint32_t kLayerRepeat = 0x80000000;
constexpr uint32_t kLayerFrameKeep = 0x6CBAC35;  // what a new frame keeps of the layer flags

// Step states.
constexpr uint32_t kStateInitialised = 0;
constexpr uint32_t kStateRunning = 1;
constexpr uint32_t kStateRewind = 2;
constexpr uint32_t kStateSetUpOnly = 3;
constexpr uint32_t kStateInvalid = 4;

// The background word of an entry. An x-sheet without a background colour composes on opaque
// white, the same word as an opaque white colour: this word always reads as white. Composing
// on transparent pixels is asked only by kContextNoBackground.
constexpr uint32_t kBackgroundWhite = 0xFFFFFFFF;
constexpr uint32_t kTransparentWord = 0x0000FFFF;

// The pass flags: the 32-bit word that frame rendering carries from entry to entry and layer to
// layer, and that it hands to the 16-bit renderer's slot and takes back from it for every
// entry. Compositor and renderer name every bit from here. The renderer's group stack and the
// compositor's 8-bit blend stack keep the same state in the same bits; the 8-bit walk also uses
// bits 0x800, 0x10000 and 0x20000 for state of its own, which it never hands to the renderer.
#pragma once
#include <cstdint>

// In: draw no layer.
constexpr uint32_t kPassNothing = 0x10;
// The frame has content. In, to the renderer: the target holds a run-coded 32-bit picture to
// expand and convert to Pixel16 first.
constexpr uint32_t kPassTargetFilled = 0x40;
// Internal to one layer of the renderer; may come back together with kPassRendererMemory.
constexpr uint32_t kPassLayerInternal = 0x80;
// A frame of an earlier entry is held: this entry is a later one, and gets no frame blur.
constexpr uint32_t kPassFrameHolds = 0x200;
// Group pass: layers of the entry's cross-fade groups are drawn only for the pass's group.
constexpr uint32_t kPassGroup = 0x400;
// Walk the context's own (pending) layer list instead of the entry's.
constexpr uint32_t kPassPendingLayer = 0x1000;
// Out of the renderer, one of the two always: the frame blur pass is wanted, or not.
constexpr uint32_t kPassFrameBlur = 0x2000;
constexpr uint32_t kPassNoFrameBlur = 0x4000;
// Out of the renderer: memory ran out; the caller marks the context and answers 1000.
constexpr uint32_t kPassRendererMemory = 0x8000;
// The frame is built in the context's base map over several calls.
constexpr uint32_t kPassBaseMap = 0x10000;
// The group stack: the current layer is a "Compose levels together" layer; the base map holds
// the background (with kPassBaseMap in: it holds a run-coded picture); close the innermost
// group; open a group; close every group; the group just opened is still empty.
constexpr uint32_t kPassGroupLayer = 0x20000;
constexpr uint32_t kPassBaseFilled = 0x40000;
constexpr uint32_t kPassCloseOne = 0x80000;
constexpr uint32_t kPassOpenLevel = 0x100000;
constexpr uint32_t kPassCloseAll = 0x200000;
constexpr uint32_t kPassTopEmpty = 0x400000;

// The 8-bit walk's own bits.
constexpr uint32_t kPassGroupResult = 0x800;
constexpr uint32_t kPassCheckerBase = 0x10000;
constexpr uint32_t kPassBlendStack = 0x20000;

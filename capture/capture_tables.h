// Building the capture look-up tables from the live capture parameters: the tone curve, the
// channel gains with the transparency ramp, the alpha ramp cut to the paper, quantisation, the
// sharpening filter's table, the paper subtraction table and the negative. Main thread, between
// frames; the frame processing only reads the tables.
#pragma once
#include <cstdint>

#include "foundation/tag.h"

struct CaptureState;
struct PictureWindowState;

// Rebuilds every table of state->capture from its parameters (colour or grey capture by the
// colour-mode parameter).
void capture_tables_build(PictureWindowState* state);
// The tables of one parameter record; colour selects colour capture.
struct CaptureParameters;
struct CaptureTables;
void capture_tables_compute(const CaptureParameters* parameters, bool colour, CaptureTables* tables);

// The device tag the parameter memory is looked up under: 'FDBK' while capturing from the
// level's items, else the active digitizer's.
Tag capture_device_tag(const CaptureState* capture);
// The value remembered for parameter index of the current device (see capture_parameters.h):
// above 16 the fixed answers 4000 (resolution), 255 (transparency), the stored field aspect less
// 100 (field aspect ratio) and 0; else the first bank's value clamped to the maximum.
int32_t capture_parameter_remembered(PictureWindowState* state, int32_t index);

/*
 * Connects trigger inputs to outputs in a slot's switch matrix, and sets inversion and trigger
 * edge. Setters whose matrix call returns a bool go through verdict(), which turns a refusal into
 * an error code. Getters write through the caller's pointer.
 */
#include "api/walk.h"

namespace Karvelonite {
namespace {

SwitchMatrix& matrixAt(int slot)
{
    return basestationAt(slot).GetSwitchMatrix();
}

// A refusal by the matrix is a plain false, not an exception, so guarded() would not notice it.
// Exports that drop this step would report success for a setting that was not made.
KR_ErrorCode verdict(bool accepted)
{
    return accepted ? SUCCESS : PARAMETER_INVALID;
}

} // namespace

KR_ErrorCode switchmatrix_clear(int slot, switchmatrixoutput_t output)
{
    return guarded([&] { matrixAt(slot).clear(output); });
}

KR_ErrorCode switchmatrix_set(int slot, switchmatrixoutput_t output, switchmatrixinput_t input,
                              bool connect)
{
    // The exports take the output first, but the matrix takes the input first.
    return guarded([&] { return verdict(matrixAt(slot).set(input, output, connect)); });
}

KR_ErrorCode switchmatrix_get(int slot, switchmatrixoutput_t output, switchmatrixinput_t input,
                              bool* connected)
{
    return answered(connected, [&] { return matrixAt(slot).get(input, output); });
}

KR_ErrorCode switchmatrix_setOutputInversion(int slot, switchmatrixoutput_t output, bool invert)
{
    // setInversion() and getInversion() are overloaded: the type of the first argument decides
    // whether an output or an input is meant, so a cast there could change the target.
    return guarded([&] { return verdict(matrixAt(slot).setInversion(output, invert)); });
}

KR_ErrorCode switchmatrix_getOutputInversion(int slot, switchmatrixoutput_t output, bool* inverted)
{
    return answered(inverted, [&] { return matrixAt(slot).getInversion(output); });
}

KR_ErrorCode switchmatrix_setInputInversion(int slot, switchmatrixinput_t input, bool invert)
{
    return guarded([&] { return verdict(matrixAt(slot).setInversion(input, invert)); });
}

KR_ErrorCode switchmatrix_getInputInversion(int slot, switchmatrixinput_t input, bool* inverted)
{
    return answered(inverted, [&] { return matrixAt(slot).getInversion(input); });
}

KR_ErrorCode switchmatrix_setOutputTriggerEdge(int slot, switchmatrixoutput_t output,
                                               triggeredge_t edge)
{
    return guarded([&] { matrixAt(slot).setOutputTriggerEdge(output, edge); });
}

KR_ErrorCode switchmatrix_getOutputTriggerEdge(int slot, switchmatrixoutput_t output,
                                               triggeredge_t* edge)
{
    // With nowhere to put the answer, the call succeeds without looking up the slot.
    if (!edge)
        return SUCCESS;
    return guarded([&] {
        // If the matrix has no edge to report for this output, *edge keeps its old value and no
        // error is raised. Callers should set it beforehand if they need to notice that.
        if (const auto selected = matrixAt(slot).getOutputTriggerEdge(output))
            *edge = *selected;
    });
}

} // namespace Karvelonite

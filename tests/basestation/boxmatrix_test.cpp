/*
 * Checks how the box's switch matrix turns routes between trigger inputs and outputs into register
 * bits. The tests start from an already open box, change routes through the exported switchmatrix
 * functions, then compare raw registers, the read-back functions and the simulated board. Opening
 * leaves default routes behind, software trigger 1 on the acquisition trigger and the sync clock
 * on the status bit, so a test that expects an exact register value has to clear the output first
 * or count those bits in.
 */
#include "tests/basestation/openbox.h"

namespace Karvelonite::test {
namespace {

class BoxMatrix : public OpenBox
{
protected:
    // Takes the input first, whereas switchmatrix_set takes the output first; isConnected uses the
    // same order, so a pair reads alike in both.
    static KR_ErrorCode connect(switchmatrixinput_t input, switchmatrixoutput_t output)
    {
        return switchmatrix_set(slot, output, input, true);
    }

    static bool isConnected(switchmatrixinput_t input, switchmatrixoutput_t output)
    {
        return valueOf<bool>(switchmatrix_get, slot, output, input);
    }
};

TEST_F(BoxMatrix, EachLineHasItsOwnBitAndRegister)
{
    const struct
    {
        switchmatrixinput_t input;
        switchmatrixoutput_t output;
        // Follows from the output bit: 0x4003'0010 + 4 * outputBit. DAC5 has bit 9, so its
        // register is at 0x10 + 36 = 0x34.
        std::uint32_t address;
        // Position within the output's register. ADC lines start at bit 2, so ADC9 is bit 11.
        int inputBit;
        int outputBit;
    } rows[] = {
        {SM_Input_TimeStampClk, SM_Output_SMA1, 0x4003'0010, 20, 0},
        {SM_Input_SMA1, SM_Output_AcquisitionTrigger, 0x4003'0014, 21, 1},
        {SM_Input_ADC9, SM_Output_StatusBit, 0x4003'0018, 11, 2},
        {SM_Input_ADC10, SM_Output_WavePlayerTrigger, 0x4003'001C, 12, 3},
        {SM_Input_ADC0, SM_Output_DAC0, 0x4003'0020, 2, 4},
        {SM_Input_Line42, SM_Output_DAC5, 0x4003'0034, 19, 9},
        {SM_Input_ADC11, SM_Output_DAC11, 0x4003'004C, 13, 15},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.inputBit);
        // The acquisition trigger and the status bit already carry a default route, whose bit
        // would spoil the exact comparison below.
        ASSERT_EQ(switchmatrix_clear(slot, row.output), SUCCESS);
        ASSERT_EQ(connect(row.input, row.output), SUCCESS);
        EXPECT_EQ(peek(row.address), 1U << row.inputBit);
        EXPECT_TRUE(isConnected(row.input, row.output));

        ASSERT_EQ(switchmatrix_setOutputInversion(slot, row.output, true), SUCCESS);
        EXPECT_EQ(peek(0x4003'0004), 1U << row.outputBit);
        EXPECT_TRUE(valueOf<bool>(switchmatrix_getOutputInversion, slot, row.output));
        // All outputs share the inversion register, so a bit left set here would fail the exact
        // check in the next row.
        ASSERT_EQ(switchmatrix_setOutputInversion(slot, row.output, false), SUCCESS);

        ASSERT_EQ(switchmatrix_set(slot, row.output, row.input, false), SUCCESS);
        EXPECT_FALSE(isConnected(row.input, row.output));
    }
}

TEST_F(BoxMatrix, RefusalsWriteNothing)
{
    const auto noInput = switchmatrixinput_t{0x0100'002A};
    // Held by reference and taken before the calls, so it shows whatever they write.
    const auto& writes = box().registers.recordWrites();

    EXPECT_EQ(connect(SM_Input_SMA1, SM_Output_SMA1), PARAMETER_INVALID);
    EXPECT_EQ(connect(SM_Input_TimeStampClk, SM_Output_StatusBit), PARAMETER_INVALID);
    EXPECT_EQ(connect(SM_Input_SWTrigger1, SM_Output_PXI0), PARAMETER_INVALID);
    EXPECT_EQ(switchmatrix_setInputInversion(slot, noInput, true), PARAMETER_INVALID);
    EXPECT_EQ(switchmatrix_setOutputInversion(slot, SM_Output_SMA, true), PARAMETER_INVALID);
    // These last three calls succeed although there is nothing for them to do; success must not be
    // taken to mean that a register was written.
    EXPECT_EQ(switchmatrix_set(slot, SM_Output_SMA1, SM_Input_SMA1, false), SUCCESS);
    EXPECT_EQ(switchmatrix_clear(slot, SM_Output_PXI0), SUCCESS);
    EXPECT_EQ(switchmatrix_setOutputTriggerEdge(slot, SM_Output_DAC0, TRIGGER_EDGE_1), SUCCESS);

    EXPECT_THAT(writes, IsEmpty());
    EXPECT_FALSE(isConnected(noInput, SM_Output_AcquisitionTrigger));
}

TEST_F(BoxMatrix, TheSmaConnectorTurnsAroundAndDropsItsOldRoutes)
{
    ASSERT_EQ(connect(SM_Input_SMA1, SM_Output_AcquisitionTrigger), SUCCESS);
    // Using the connector as an output removes it as an input everywhere: bit 21 leaves the
    // acquisition trigger's register and the default bit 0 stays.
    ASSERT_EQ(connect(SM_Input_SyncClk, SM_Output_SMA1), SUCCESS);
    EXPECT_TRUE(box().matrix.smaIsOutput());
    EXPECT_EQ(peek(0x4003'0014), 1U) << "software trigger 1 alone";

    // The reverse turn: asking for the connector as an input empties the register of the SMA
    // output, dropping the sync clock.
    ASSERT_EQ(connect(SM_Input_SMA1, SM_Output_DAC3), SUCCESS);
    EXPECT_FALSE(box().matrix.smaIsOutput());
    EXPECT_EQ(peek(0x4003'0010), 0U);
}

TEST_F(BoxMatrix, AnOldBoardHasNoSmaInput)
{
    ASSERT_EQ(unmapBS(slot), SUCCESS);
    // The version is changed while the box is unmapped, so that mapping and opening both meet the
    // old board.
    box().board.setVersion(3);
    ASSERT_EQ(mapBS(kBoxSerialNumber, slot), SUCCESS);
    ASSERT_EQ(openBS(slot), SUCCESS);

    EXPECT_EQ(peek(0x4001'0000) & 2, 0U);
    EXPECT_EQ(connect(SM_Input_SMA1, SM_Output_AcquisitionTrigger), PARAMETER_INVALID);
}

TEST_F(BoxMatrix, TheStatusBitHasOneSource)
{
    // The sync clock was connected by opening the box. The new source replaces it with a warning
    // rather than an error.
    ASSERT_EQ(connect(SM_Input_ADC1, SM_Output_StatusBit), SUCCESS);

    EXPECT_FALSE(isConnected(SM_Input_SyncClk, SM_Output_StatusBit));
    EXPECT_THAT(log.warnings(), ElementsAre("DVSwitchMatrix::set: Status bit rewiring happening. "
                                            "Removing the previous connection"));
}

TEST_F(BoxMatrix, SoftwareTriggersAreInvertedByAClearBit)
{
    for (const switchmatrixinput_t input : {SM_Input_SWTrigger2, SM_Input_ADC0}) {
        EXPECT_FALSE(valueOf<bool>(switchmatrix_getInputInversion, slot, input));
        ASSERT_EQ(switchmatrix_setInputInversion(slot, input, true), SUCCESS);
        EXPECT_TRUE(valueOf<bool>(switchmatrix_getInputInversion, slot, input));
    }
    // Software trigger 2 is bit 1 and ADC0 is bit 2. From 0b011, inverting the trigger clears bit
    // 1 and inverting ADC0 sets bit 2, which gives 0b101.
    EXPECT_EQ(peek(0x4003'0000), 0b101U);
}

TEST_F(BoxMatrix, AComparatorSwitchesADacBetweenItsLevels)
{
    ASSERT_EQ(DAC_enableOutput(slot, 5, true), SUCCESS);
    // The first level is for a high comparator and the second for a low one, as the voltages below
    // show.
    ASSERT_EQ(DAC_setDigitalLevels(slot, 5, 2.5, -1.25), SUCCESS);
    EXPECT_EQ(box().dacs.volts(5), 0) << "not digital until it is connected";

    ASSERT_EQ(connect(SM_Input_ADC3, SM_Output_DAC5), SUCCESS);
    EXPECT_EQ(box().dacs.volts(5), -1.25);
    box().adc.setInput(3, 3.3);
    EXPECT_EQ(box().dacs.volts(5), 2.5);
}

} // namespace
} // namespace Karvelonite::test

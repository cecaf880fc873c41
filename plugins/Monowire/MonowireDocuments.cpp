/*
 * Holds four XML documents as constant text and hands each out by reference. Each is a static
 * inside its function, built on the first call and kept until the program ends, so callers may
 * hold the reference but cannot change the text. The packet descriptions and the timing sets meet
 * through names: "reset" and "response" are entries of the common dataset, and the dataset
 * attributes name write or read. Each raw string opens directly with the XML declaration, because
 * XML allows nothing before it.
 */
#include "MonowireDocuments.h"

// After reset and presence, an 8-bit command, low bit first, picks the branch. Match ROM takes 64
// single bits; Read ROM takes 8 + 6 * 8 + 8 = 64 bits, the length of a 1-Wire ROM code. Both
// searches repeat 64 times a group of two bits read and one written, 192 bits in all. Skip ROM has
// no fields, so the CMD byte follows at once.
const CString& MonowirePacketWithRom()
{
    static const CString text = R"xml(<?xml version="1.0" encoding="GB2312" ?>
<Monowire name="1-Wire" version="1.0" id="1-Wire">
<Variables vabfilename="1-WireVariables.xml"/>
<Packet type="Packet" ID="PACKET" DrawType="PKT" name="packet1" color="50,150,50">
<reset type="Special" value="reset" ID="ID_RESET" DrawType="NAME" name="Reset" color="255,0,0"/>
<presence type="Special" value="response" ID="ID_PRP" DrawType="NAME" name="Response" color="255,255,255"/>
<ID type="Control" ID="ID" bitnum="8" LSB="1" dataset="write" DrawType="MEAN" color="255,255,0"><match value="0x55" name="Match ROM"><data type="Mul" num="64"><child type="Unknown" ID="MAT_DAT" bitnum="1" LSB="1" dataset="write" DrawType="DATA" name="" color="0,255,255"/></data></match><skip value="0xCC" name="Skip ROM"/><read value="0x33" name="Read ROM"><familycode type="Unknown" ID="RD_FAM" bitnum="8" LSB="1" dataset="write" DrawType="N_D" name="Family Code" color="0,0,255"/><romnum type="Mul" num="6"><Data type="Unknown" ID="RD_ROM" bitnum="8" LSB="1" dataset="read" DrawType="N_D" name="ROM Num" color="0,255,255"/></romnum><CRC type="Unknown" ID="RD_CRC" bitnum="8" LSB="1" dataset="read" DrawType="N_D" name="CRC" color="255,0,255"/></read><search value="0xF0" name="Search ROM"><SechData type="Mul" num="64"><Data type="Unknown" ID="SECH_H" bitnum="2" LSB="1" dataset="read" DrawType="N_D" name="Device" color="150,150,50"/><Data type="Unknown" ID="SECH_D" bitnum="1" LSB="1" dataset="write" DrawType="NAME" name="Host" color="50,150,150"/></SechData></search><Alarm value="0xEC" name="Alarm Search"><SechData type="Mul" num="64"><Data type="Unknown" ID="SECH_H" bitnum="2" LSB="1" dataset="read" DrawType="N_D" name="Device" color="150,150,50"/><Data type="Unknown" ID="SECH_D" bitnum="1" LSB="1" dataset="write" DrawType="NAME" name="Host" color="50,150,150"/></SechData></Alarm></ID>
<FuncCmd type="Unknown" ID="Command" bitnum="8" LSB="1" dataset="write" DrawType="N_D" name="CMD" color="204,255,0"/>
<data type="Mul" num="-1"><Data type="Unknown" ID="Data" bitnum="" LSB="1" dataset="write" DrawType="N_D" name="DATA" color="50,200,200"/></data>
</Packet>
</Monowire>)xml";
    return text;
}

// The same description without the ROM command and the CMD byte: data follows the presence pulse
// directly. The remaining elements repeat those of the ROM variant, so a change to one of them
// belongs in both texts.
const CString& MonowirePacketWithoutRom()
{
    static const CString text = R"xml(<?xml version="1.0" encoding="GB2312" ?>
<Monowire name="1-Wire" version="1.0" id="1-Wire">
<Variables vabfilename="1-WireVariables.xml"/>
<Packet type="Packet" ID="PACKET" DrawType="PKT" name="packet1" color="50,150,50">
<reset type="Special" value="reset" ID="ID_RESET" DrawType="NAME" name="Reset" color="255,0,0"/>
<presence type="Special" value="response" ID="ID_PRP" DrawType="NAME" name="Response" color="255,255,255"/>
<data type="Mul" num="-1"><Data type="Unknown" ID="Data" bitnum="" LSB="1" dataset="write" DrawType="N_D" name="DATA" color="50,200,200"/></data>
</Packet>
</Monowire>)xml";
    return text;
}

// CCustomDlg falls back to this set and reads it by position, so the order of the datasets and of
// their two entries matters. The reset's lmin, for example, lands in row 0, column 0 as "480us".
// The low time tells the bits apart: 1 to 15us is a 1 and 15 to 120us a 0. An empty value sets no
// limit.
const CString& MonowireStandardTiming()
{
    static const CString text = R"xml(<?xml version="1.0" encoding="GB2312" ?>
<Monowire name="1-Wire" version="1.0" id="1-Wire">
  <dataset name="common">
      <vab name="reset" lmin="480us" lmax="960us" hmin="15us" hmax="60us" min="" max=""/>
      <vab name="response" lmin="60us" lmax="240us" hmin="" hmax="" min="420us" max=""/>
  </dataset>
  <dataset name="write">
      <vab name="0" lmin="15us" lmax="120us" hmin="" hmax="" min="61us" max=""/>
      <vab name="1" lmin="1us" lmax="15us" hmin="" hmax="" min="61us" max=""/>
  </dataset>
  <dataset name="read">
      <vab name="0" lmin="15us" lmax="120us" hmin="" hmax="" min="61us" max=""/>
      <vab name="1" lmin="1us" lmax="15us" hmin="" hmax="" min="61us" max=""/>
  </dataset>
</Monowire>)xml";
    return text;
}

// Same layout as the standard set. The reset low time of 48 to 80us lies wholly below the standard
// 480us, so no reset fits both sets. Here the bits part at 2us of low time, and the total time is
// limited for the 1 bits alone, to 6us.
const CString& MonowireHighSpeedTiming()
{
    static const CString text = R"xml(<?xml version="1.0" encoding="GB2312" ?>
<Monowire name="1-Wire" version="1.0" id="1-Wire">
  <dataset name="common">
      <vab name="reset" lmin="48us" lmax="80us" hmin="1us" hmax="6us" min="" max=""/>
      <vab name="response" lmin="8us" lmax="24us" hmin="" hmax="" min="42us" max=""/>
  </dataset>
  <dataset name="write">
      <vab name="0" lmin="2us" lmax="16us" hmin="" hmax="" min="" max=""/>
      <vab name="1" lmin="1us" lmax="2us" hmin="" hmax="" min="" max="6us"/>
  </dataset>
  <dataset name="read">
      <vab name="0" lmin="2us" lmax="16us" hmin="" hmax="" min="" max=""/>
      <vab name="1" lmin="1us" lmax="2us" hmin="" hmax="" min="" max="6us"/>
  </dataset>
</Monowire>)xml";
    return text;
}

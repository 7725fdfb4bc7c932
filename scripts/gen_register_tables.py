#!/usr/bin/env python3
"""Writes the demodulator register tables and the headers of named register addresses in
boardlink/: stv0903_registers.cpp, stv0913_registers.cpp, stv0910_registers.cpp, stv0903_regs.h,
stv0910_regs.h and stv09xx_regs.h, and the register bit fields in stv09xx_fields.h.

Usage: scripts/gen_register_tables.py [--check]

The input is boardlink/chipdata/, the register facts taken from the public kernel drivers:
  stv0900_0903_registers.csv   name,address (STV0900/STV0903 register header)
  stv0900_0903_init_values.csv name,address,value,table (STV090x driver init tables)
  stv0910_registers.csv        name,address (STV0910 register header)
  stv0910_init_values.csv      step,name,address,value,note (STV0910 probe writes)
  stv09xx_fields.csv           name,register,shift,width,use (bit fields the receiver uses)

The build does not run this script; run it by hand after changing the rules below and commit
the generated files. It checks every emitted name/address pair against the CSV files and the
counts and fixed steps the receiver relies on, and stops when one does not hold. With --check it
writes nothing and fails when a committed file differs from what it would write.
"""

import csv
import os
import re
import sys


def load_map(path):
    rows = list(csv.DictReader(open(path, newline="")))
    return [(r["name"], int(r["address"], 16)) for r in rows]


def strip_path(name):
    return name[3:] if name[:3] in ("P1_", "P2_") else name


if sys.argv[1:] not in ([], ["--check"]):
    sys.exit(__doc__)
CHECK = sys.argv[1:] == ["--check"]
OUT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "boardlink"))
CHIPS = os.path.join(OUT, "chipdata")

k903_rows = load_map(os.path.join(CHIPS, "stv0900_0903_registers.csv"))
k910_rows = load_map(os.path.join(CHIPS, "stv0910_registers.csv"))
k903 = dict(k903_rows)
k910 = dict(k910_rows)

# Single-path view of the STV0900/0903 header: common + P1_ rows, P1_ dropped.
k903_single = {strip_path(n): a for n, a in k903_rows if not n.startswith("P2_")}
# STV0910 path 1 with the prefix dropped: the map the STV0913 shares.
k910_p1 = {strip_path(n): a for n, a in k910_rows if not n.startswith("P2_")}

# Start-up values from the kernel drivers.
init_rows = list(csv.DictReader(open(os.path.join(CHIPS, "stv0900_0903_init_values.csv"))))
init903, init900 = {}, {}
for table in ("stv0900_initval", "stv0900_cut20_val"):
    for r in init_rows:
        if r["table"] == table and not r["name"].startswith("P2_"):
            init900[strip_path(r["name"])] = int(r["value"], 16)
for table in ("stv0903_initval", "stv0903_cut20_val"):
    for r in init_rows:
        if r["table"] == table:
            init903[strip_path(r["name"])] = int(r["value"], 16)
init910 = {}
for r in csv.DictReader(open(os.path.join(CHIPS, "stv0910_init_values.csv"))):
    init910[r["name"]] = int(r["value"], 16)  # the last write of a register wins

# ---------------------------------------------------------------------------------------------
# Register classes. Registers named here are read-back registers: identification, status,
# measurements, counters and FIFO data ports. The start-up sequences leave them (and the search
# trigger DMDISTATE) alone and write every other register of the table once, in table order.

READ_BACK_COMMON = {"MID", "DID", "IRQSTATUS3", "IRQSTATUS2", "IRQSTATUS1", "IRQSTATUS0"}
READ_BACK_FSK = {"FSKRAGC", "FSKRDF1", "FSKRDF0", "FSKRDET1", "FSKRDET0", "FSKRLOSS"}
READ_BACK_CORE = (
    {"ISYMB", "QSYMB", "IDCCOMP", "QDCCOMP", "POWERI", "POWERQ", "AGC1AMM", "AGC1QUAD"}
    | {"AGCIQIN1", "AGCIQIN0", "DSTATUS", "DSTATUS2", "DMDISTATE", "DMDSTATE", "DMDFLYW"}
    | {"DSTATUS3", "PLHMODCOD", "AGC2I1", "AGC2I0", "CFR2", "CFR1", "CFR0", "LDI"}
    | {"SFR3", "SFR2", "SFR1", "SFR0", "TMGREG2", "TMGREG1", "TMGREG0", "TMGLOCK1", "TMGLOCK0"}
    | {f"EQUAI{i}" for i in range(1, 9)} | {f"EQUAQ{i}" for i in range(1, 9)}
    | {"NNOSDATAT1", "NNOSDATAT0", "NNOSDATA1", "NNOSDATA0", "NNOSPLHT1", "NNOSPLHT0"}
    | {"NNOSPLH1", "NNOSPLH0", "NOSDATAT1", "NOSDATAT0", "NOSDATA1", "NOSDATA0"}
    | {"NOSPLHT1", "NOSPLHT0", "NOSPLH1", "NOSPLH0", "NNOSFRAME1", "NNOSFRAME0"}
    | {"NNOSRAD1", "NNOSRAD0", "CFR22", "CFR21", "CFR20", "CCIACC", "DSTATUS4", "NOSRAMVAL"}
    | {f"DMDRESDATA{i}" for i in range(8)}
    | {"DMDPLHSTAT", "LOCKTIME3", "LOCKTIME2", "LOCKTIME1", "LOCKTIME0", "VITCURPUN", "VERROR"}
    | {"VSTATUSVIT", "VTHINUSE", "MATSTR1", "MATSTR0", "UPLSTR1", "UPLSTR0", "DFLSTR1"}
    | {"DFLSTR0", "SYNCSTR", "SYNCDSTR1", "SYNCDSTR0", "PDELSTATUS1", "PDELSTATUS2"}
    | {"BBFCRCKO1", "BBFCRCKO0", "UPCRCKO1", "UPCRCKO0"}
)
READ_BACK_TS = (
    {"TSSTATUS", "TSSTATUS2", "TSBITRATE1", "TSBITRATE0", "TSPACKLEN1", "TSDLY2", "TSDLY1"}
    | {"TSDLY0", "TSNPDAV", "TSBUFSTAT2", "TSBUFSTAT1", "TSBUFSTAT0", "TSDEBUGL"}
    | {"ERRCNT12", "ERRCNT11", "ERRCNT10", "ERRCNT22", "ERRCNT21", "ERRCNT20", "FSTATUS"}
    | {"FBERCPT4", "FBERCPT3", "FBERCPT2", "FBERCPT1", "FBERCPT0", "FBERERR2", "FBERERR1"}
    | {"FBERERR0", "SFERROR", "SFECSTATUS", "SFSTATUS", "SFERRCNT2", "SFERRCNT1", "SFERRCNT0"}
)
READ_BACK_FEC = {"LDPCERR1", "LDPCERR0", "BCHERR"}
READ_BACK_DISEQC = {"DISIRQSTAT", "DISTXSTATUS", "DISTXBYTES", "DISTXFIFO", "DISRXSTAT1"}
READ_BACK_DISEQC |= {"DISRXSTAT0", "DISRXBYTES", "DISRXPARITY1", "DISRXPARITY0", "DISRXFIFO"}
READ_BACK = (READ_BACK_COMMON | READ_BACK_FSK | READ_BACK_CORE | READ_BACK_TS | READ_BACK_FEC
             | READ_BACK_DISEQC)

# Per-chip departures from the classes above.
# The STV0903 sequence presets the SFR bytes and clears its DiSEqC status bytes, but leaves the
# transmit FIFO alone: a write there would queue a byte for the DiSEqC transmitter.
WRITTEN_903 = {"SFR3", "SFR2", "SFR1", "SFR0", "DISTXSTATUS"}
READ_BACK_903 = {"DISTXDATA"}
WRITTEN_910 = {"TSSTATUS2", "RCSTATUS"}  # carry configuration bits on the STV0910
# The STV0910 sequence writes only the normal-frame LLR gains of the shared FEC block.
SKIPPED_910 = {n for n in k910 if n.startswith("GAINLLR_SF")}
SKIPPED_913 = {"MODCODLST0"}


def hexs(v, w=4):
    return f"0x{v:0{w}X}"


# ---------------------------------------------------------------------------------------------
# STV0903

STV0903_VALUES = {
    "DACR1": 0x00, "I2CRPT": 0x44, "NCOARSE": 0x13, "SYNTCTRL": 0x22, "FILTCTRL": 0x01,
    "STOPCLK1": 0x48, "STOPCLK2": 0x14, "F22TX": 0xC0, "AGC1CN": 0x99, "AGC1REF": 0x58,
    "DMDCFGMD": 0x59, "AGC2REF": 0x38, "SFRINIT1": 0x07, "SFRINIT0": 0x95, "PRVIT": 0x00,
    "GENCFG": 0x1C, "TSSTATEM": 0xB0, "TSCFGH": 0x80, "TSCFGM": 0x00, "TSCFGL": 0x20,
    "TSSPEED": 0xFF, "ERRCTRL1": 0x35, "ERRCTRL2": 0xC0, "TSGENERAL": 0x00, "TSTDISRX": 0x00,
}
for i in range(16):
    STV0903_VALUES[f"MODCODLST{i:X}"] = 0xF3 if i == 1 else 0x0F if i == 15 else 0xFF

# Pins of the second demodulator path and of TS outputs 2 and 3, and the dual/single mode
# register: the STV0900 has them, the single-path STV0903 does not.
DROPPED_903 = {"MODECFG", "AGCRF2CFG", "SDAT2CFG", "SCLT2CFG", "DISEQCO2CFG"}
DROPPED_903 |= {f"{p}{n}CFG" for p in ("ERROR", "DPN", "STROUT", "CLKOUT", "DATA7") for n in (2, 3)}
# Registers of the full STV0903 map that the kernel header leaves out; their addresses are those
# of the STV0910 path-1 (or common) register of the same name.
ADDED_903 = ["STRSTATUS1", "STRSTATUS2", "STRSTATUS3", "TMGCFG3", "DSTATUS4", "SMAPCOEF4",
             "SMAPCOEF3", "SMAPCOEF2", "SMAPCOEF1", "SMAPCOEF0", "NOSTHRES1", "NOSTHRES2",
             "NOSDIFF1", "RAINFADE", "TSPIDFLT1", "TSPIDFLT0", "PDELCTRL0", "UPLCCST0",
             "PDELCTRL3", "TSSYNC", "TSDIVN", "TSDLY2", "TSDLY1", "TSDLY0"]


def group_903(addr):
    if addr < 0xF140:
        return 0  # identification, interrupts, I2C
    if addr < 0xF170:
        return 1  # pins
    if 0xF1B0 <= addr < 0xF200:
        return 2  # clock generation and test
    if addr < 0xF190:
        return 3  # FSK modem
    if addr < 0xF200:
        return 4  # DiSEqC
    if addr < 0xF570:
        return 5  # demodulator
    if 0xFA00 <= addr < 0xFB00:
        return 6  # LDPC/BCH decoder
    if addr < 0xF600:
        return 7  # TS output and error counters
    return 8  # global TS, test


def build_903():
    names = {n: a for n, a in k903_single.items() if n not in DROPPED_903}
    for n in ADDED_903:
        assert n not in names, n
        names[n] = k910_p1[n]
    assert len(set(names.values())) == len(names)
    table = sorted(names.items(), key=lambda na: (group_903(na[1]), na[1]))
    skip = (READ_BACK - WRITTEN_903) | READ_BACK_903

    def value(n):
        for src in (STV0903_VALUES, init903, init900, init910):
            if n in src:
                return src[n]
        return 0x00

    seq = [(a, value(n), n) for n, a in table if n not in skip]
    return table, seq


# ---------------------------------------------------------------------------------------------
# STV0913: the STV0910 map of path 1 (common + P1_ rows, prefix dropped).

STV0913_VALUES = {
    "DACR1": 0x00, "I2CRPT": 0x34, "NCOARSE": 0x39, "NCOARSE1": 0x1E, "NCOARSE2": 0x04,
    "SYNTCTRL": 0x02, "DMDCFGMD": 0x59, "AGC2REF": 0x38, "GENCFG": 0x1C, "TSSTATEM": 0xF0,
    "TSCFGH": 0x40, "TSCFGM": 0x04, "TSCFGL": 0x20, "TSSPEED": 0x33, "ERRCTRL1": 0x67,
    "ERRCTRL2": 0xC1, "DISTXF22": 0xC0, "MAXEXTRAITER": 0x07, "STATUSITER": 0x04,
    "STATUSMAXITER": 0x2F, "TSTRES0": 0x00, "TCTL4": 0x00,
}
for i in range(1, 16):
    STV0913_VALUES[f"MODCODLST{i:X}"] = 0xF3 if i == 1 else 0xFF

# The STV0910 has one more path, more pins and a richer demodulator than the single-path STV0913.
KEPT_913 = (
    ["MID", "DID", "DACR1", "DACR2", "PADCFG", "OUTCFG2", "OUTCFG", "IRQSTATUS3", "IRQSTATUS2",
     "IRQSTATUS1", "IRQSTATUS0", "IRQMASK3", "IRQMASK2", "IRQMASK1", "IRQMASK0", "I2CCFG",
     "I2CRPT"]
    + [f"GPIO{i}CFG" for i in range(13)] + ["STRSTATUS1", "STRSTATUS2", "STRSTATUS3"]
    + ["NCOARSE", "NCOARSE1", "NCOARSE2", "SYNTCTRL", "FILTCTRL", "PLLSTAT", "STOPCLK1",
       "STOPCLK2", "PREGCTL", "TSTTNR0", "TSTTNR1", "TSTTNR2", "TSTTNR3"]
)
DROPPED_913_CORE = (
    {"DMDREG", "AGCNADJ", "AGCKS", "AGCKQ", "AGCK8", "AGCK16", "AGCRSADJ", "AGCRQADJ"}
    | {"AGCR8ADJ", "AGCR1ADJ", "AGCR2ADJ", "AGCR3ADJ", "AGCREFADJ", "UPLCCST0", "NOSRAMCFG"}
    | {"NOSRAMPOS", "NOSRAMVAL", "CFR22", "CFR21", "CFR20", "MATSTR1", "MATSTR0", "UPLSTR1"}
    | {"UPLSTR0", "DFLSTR1", "DFLSTR0", "SYNCSTR", "SYNCDSTR1", "SYNCDSTR0", "BBFCRCKO1"}
    | {"BBFCRCKO0", "UPCRCKO1", "UPCRCKO0"}
)
DROPPED_913_TS = {"TSSTATEL", "TSINSDELM", "TSINSDELL", "TSCFG4", "TSDLY2"}
DROPPED_913_TS |= {"TSDLY1", "TSDLY0", "TSNPDAV", "TSBUFSTAT2", "TSBUFSTAT1", "TSBUFSTAT0"}
DROPPED_913_TS |= {"TSDEBUGL", "TSDLYSET2", "TSDLYSET1", "TSDLYSET0"}
DROPPED_913_DISEQC = {"DISTIMEOUT", "DISRXDC1", "DISRXDC0", "DISRXF221", "DISRXF220"}
DROPPED_913_DISEQC |= {"DISRXF100", "DISRXSHORT22K"}


def p1_block(lo, hi, dropped=()):
    return [strip_path(n) for n, a in k910_rows
            if n.startswith("P1_") and lo <= a <= hi and strip_path(n) not in dropped]


def build_913():
    names = list(KEPT_913)
    names += [n for n, a in k910_rows if not n.startswith(("P1_", "P2_")) and 0xF170 <= a <= 0xF188]
    names += p1_block(0xF400, 0xF56F, DROPPED_913_CORE)
    names += [f"NBITER_NF{i}" for i in range(4, 18)] + [f"GAINLLR_NF{i}" for i in range(4, 18)]
    names += ["CFGEXT", "GENCFG", "LDPCERR1", "LDPCERR0", "BCHERR", "MAXEXTRAITER", "STATUSITER",
              "STATUSMAXITER"]
    names += p1_block(0xF570, 0xF5FF, DROPPED_913_TS)
    names += ["RCCFG2", "RCCFG1", "RCCFG0", "RCSPEED", "TSGENERAL"]
    names += p1_block(0xF700, 0xF71F, DROPPED_913_DISEQC)
    names += ["TSTRES0", "TCTL4"]
    table = [(n, k910_p1[n]) for n in names]

    def value(n):
        for src in (STV0913_VALUES, {strip_path(k): v for k, v in init910.items()
                                     if not k.startswith("P2_")}, init903, init900):
            if n in src:
                return src[n]
        return 0x00

    late = ("MAXEXTRAITER", "STATUSITER", "STATUSMAXITER")
    seq = [(a, value(n), n) for n, a in table
           if n not in READ_BACK and n not in SKIPPED_913 and n not in late]
    tail = [(k910_p1[n], value(n), n) for n in late]
    seq = seq[:-2] + tail + seq[-2:]
    return table, seq


# ---------------------------------------------------------------------------------------------
# STV0910

STV0910_VALUES = {
    "DACR1": 0x00, "I2CRPT": 0x38, "NCOARSE": 0x39, "NCOARSE1": 0x12, "NCOARSE2": 0x04,
    "SYNTCTRL": 0x02, "CFGEXT": 0x02, "GENCFG": 0x1D, "TSGENERAL": 0x00, "TSTRES0": 0x00,
    "TSTTSRS": 0x00, "DMDCFGMD": 0xC9, "AGC2REF": 0x38, "TSCFGH": 0x80, "TSSPEED": 0x33,
    "DISTXF22": 0xC0, "MAXEXTRAITER": 0x07,
}
# The only per-path registers whose start-up values differ: (path 1, path 2).
STV0910_PATH_VALUES = {
    "CARCFG": (0x44, 0x46), "CFRICFG": (0xF9, 0xF8), "MODCODLST4": (0x3F, 0xFF),
    "PDELCTRL2": (0x00, 0x20), "TSSTATUS2": (0x02, 0xA8),
}
# Read-back rows of the TS block the table leaves out on each path.
DROPPED_910_TS = {"TSBUFSTAT2", "TSBUFSTAT1", "TSBUFSTAT0", "TSDEBUGL"}


def value_910(name):
    base = strip_path(name)
    if base in STV0910_PATH_VALUES:
        return STV0910_PATH_VALUES[base][0 if name.startswith("P1_") else 1]
    if base in STV0910_VALUES:
        return STV0910_VALUES[base]
    # Kernel probe values; path 1 takes the path-2 value so both paths start alike.
    for key in (f"P2_{base}", f"P1_{base}", base):
        if key in init910:
            return init910[key]
    for src in (STV0913_VALUES, init903, init900):
        if base in src:
            return src[base]
    return 0x00


def path_910(p):
    pre = f"P{p}_"
    rows = [(n, a) for n, a in k910_rows if n.startswith(pre)]
    byname = dict(rows)
    p1addr = {n: k910[f"P1_{strip_path(n)}"] for n, _ in rows}
    core = sorted([n for n, _ in rows if 0xF400 <= p1addr[n] <= 0xF56F], key=lambda n: byname[n])
    nbiter = sorted([n for n, _ in rows if "NBITER" in n], key=lambda n: byname[n])
    itctl = [pre + "MAXEXTRAITER", pre + "STATUSITER", pre + "STATUSMAXITER"]
    ts = sorted([n for n, _ in rows if 0xF570 <= p1addr[n] <= 0xF5FF
                 and strip_path(n) not in DROPPED_910_TS], key=lambda n: byname[n])
    diseqc = sorted([n for n, _ in rows if 0xF700 <= p1addr[n] <= 0xF71F], key=lambda n: byname[n])
    return core, nbiter, itctl, ts, diseqc


def build_910():
    common = [n for n, a in k910_rows if not n.startswith(("P1_", "P2_"))]
    ca = {n: k910[n] for n in common}
    head = [n for n in common if ca[n] <= 0xF129]
    pins = [n for n in common if 0xF140 <= ca[n] <= 0xF16C]
    clock = [n for n in common if 0xF1B0 <= ca[n] <= 0xF1FF]
    fsk = [n for n in common if 0xF170 <= ca[n] <= 0xF188]
    fec = [n for n in common if 0xFA40 <= ca[n] <= 0xFA98]
    ts_test = [n for n in common if 0xF600 <= ca[n] <= 0xF6FF or 0xFF00 <= ca[n] <= 0xFF13]
    c2, n2, i2, t2, d2 = path_910(2)
    c1, n1, i1, t1, d1 = path_910(1)
    split = 34  # path-2 LDPC iteration rows before the shared FEC block
    tests = []
    for base in ("TSTDMD", "TCTL1", "TCTL4", "TPKTDELIN"):
        tests += [f"P2_{base}", f"P1_{base}"]
    names = (head + ["P1_I2CRPT", "P2_I2CRPT"] + pins + clock + fsk
             + c2 + n2[:split] + fec + n2[split:] + i2 + t2 + d2
             + c1 + n1 + i1 + t1 + d1 + ts_test + tests + ["TSTTSRS"])
    table = [(n, k910[n]) for n in names]
    skip = READ_BACK - WRITTEN_910
    seq = [(a, value_910(n), n) for n, a in table
           if strip_path(n) not in skip and n not in SKIPPED_910]
    # Path 1 writes its MAXEXTRAITER among the iteration counts, after NBITER_SF10.
    late = next(i for i, w in enumerate(seq) if w[2] == "P1_MAXEXTRAITER")
    moved = seq.pop(late)
    at = next(i for i, w in enumerate(seq) if w[2] == "P1_NBITER_SF10") + 1
    seq.insert(at, moved)
    return table, seq


# ---------------------------------------------------------------------------------------------
# Checks of the rows the receiver relies on.

def check(table, seq, n_table, n_seq, facts, rows):
    assert len(table) == n_table, (len(table), n_table)
    assert len(seq) == n_seq, (len(seq), n_seq)
    assert len({a for _, a in table}) == len(table)
    for n, a in table:
        assert facts.get(n) == a, (n, hex(a), facts.get(n))
    for step, name, addr, val in rows:
        a, v, n = seq[step - 1]
        assert (n, a, v) == (name, addr, val), (step, n, hex(a), hex(v), name)


def facts_903():
    f = dict(k903_single)
    for n in ADDED_903:
        f[n] = k910_p1[n]
    return f


t903, s903 = build_903()
mod903 = [(153 + i, f"MODCODLST{i:X}", 0xF4B0 + i, STV0903_VALUES[f"MODCODLST{i:X}"])
          for i in range(16)]
check(t903, s903, 405, 274, facts_903(), [
    (1, "DACR1", 0xF113, 0x00), (9, "I2CRPT", 0xF12A, 0x44), (41, "NCOARSE", 0xF1B3, 0x13),
    (42, "SYNTCTRL", 0xF1B6, 0x22), (43, "FILTCTRL", 0xF1B7, 0x01),
    (45, "STOPCLK1", 0xF1C2, 0x48), (46, "STOPCLK2", 0xF1C3, 0x14), (77, "F22TX", 0xF1A9, 0xC0),
    (84, "AGC1CN", 0xF406, 0x99), (85, "AGC1REF", 0xF407, 0x58),
    (88, "DMDCFGMD", 0xF414, 0x59), (98, "AGC2REF", 0xF42D, 0x38),
    (127, "SFRINIT1", 0xF45E, 0x07), (128, "SFRINIT0", 0xF45F, 0x95),
    (206, "PRVIT", 0xF53C, 0x00), (254, "GENCFG", 0xFA86, 0x1C),
    (255, "TSSTATEM", 0xF570, 0xB0), (256, "TSCFGH", 0xF572, 0x80),
    (257, "TSCFGM", 0xF573, 0x00), (258, "TSCFGL", 0xF574, 0x20),
    (262, "TSSPEED", 0xF580, 0xFF), (263, "ERRCTRL1", 0xF598, 0x35),
    (264, "ERRCTRL2", 0xF59C, 0xC0), (271, "TSGENERAL", 0xF630, 0x00),
    (274, "TSTDISRX", 0xFF67, 0x00)] + mod903)

t913, s913 = build_913()
mod913 = [(135 + i, f"MODCODLST{i:X}", 0xF4B0 + i, 0xF3 if i == 1 else 0xFF) for i in range(1, 16)]
check(t913, s913, 408, 273, k910_p1, [
    (1, "DACR1", 0xF113, 0x00), (11, "I2CRPT", 0xF12A, 0x34), (28, "NCOARSE", 0xF1B3, 0x39),
    (29, "NCOARSE1", 0xF1B4, 0x1E), (30, "NCOARSE2", 0xF1B5, 0x04),
    (31, "SYNTCTRL", 0xF1B6, 0x02), (67, "DMDCFGMD", 0xF414, 0x59),
    (77, "AGC2REF", 0xF42D, 0x38), (233, "GENCFG", 0xFA86, 0x1C),
    (234, "TSSTATEM", 0xF570, 0xF0), (235, "TSCFGH", 0xF572, 0x40),
    (236, "TSCFGM", 0xF573, 0x04), (237, "TSCFGL", 0xF574, 0x20),
    (241, "TSSPEED", 0xF580, 0x33), (242, "ERRCTRL1", 0xF598, 0x67),
    (243, "ERRCTRL2", 0xF59C, 0xC1), (264, "DISTXF22", 0xF706, 0xC0),
    (269, "MAXEXTRAITER", 0xFAB1, 0x07), (270, "STATUSITER", 0xFABC, 0x04),
    (271, "STATUSMAXITER", 0xFABD, 0x2F), (272, "TSTRES0", 0xFF11, 0x00),
    (273, "TCTL4", 0xFF48, 0x00)] + mod913)
assert t913[0][0] == "MID" and t913[1][0] == "DID" and t913[-2][0] == "TSTRES0"

t910, s910 = build_910()
check(t910, s910, 960, 643, k910, [
    (1, "DACR1", 0xF113, 0x00), (11, "P1_I2CRPT", 0xF12A, 0x38), (12, "P2_I2CRPT", 0xF12B, 0x38),
    (39, "NCOARSE", 0xF1B3, 0x39), (40, "NCOARSE1", 0xF1B4, 0x12),
    (41, "NCOARSE2", 0xF1B5, 0x04), (42, "SYNTCTRL", 0xF1B6, 0x02),
    (294, "CFGEXT", 0xFA80, 0x02), (295, "GENCFG", 0xFA86, 0x1D),
    (631, "TSGENERAL", 0xF630, 0x00), (632, "TSTRES0", 0xFF11, 0x00),
    (643, "TSTTSRS", 0xFF6D, 0x00)])
steps = [n for _, _, n in s910]
assert all(n.startswith("P2_") for n in steps[70:265] + steps[295:361])
assert all(n.startswith("P1_") for n in steps[361:622])
assert not any(n.startswith(("P1_", "P2_")) for n in steps[265:295])
assert [n for n, _ in t910].index("P2_IQCONST") == 82
assert t910[82 + 295][0] == "GAINLLR_NF1" and t910[82 + 295 + 57 + 104][0] == "P2_ACRDIV"
assert t910[82 + 295 + 57 + 105][0] == "P1_IQCONST" and t910[82 + 295 + 57 + 505][0] == "RCCFG2"

# ---------------------------------------------------------------------------------------------
# Output

OUTPUT = {}  # path -> text

HEADER = """// Generated by scripts/gen_register_tables.py; edit the script, not this file.
#include <iterator>

#include "boardlink/register_tables.h"

namespace boardlink {
"""


def emit(path, chip, table, seq, about, extra=""):
    var = chip.capitalize()
    lines = [HEADER]
    lines += ["// " + line if line else "//" for line in about.strip().split("\n")]
    lines.append("// clang-format off")
    lines.append(f"static constexpr RegisterContent k{var}Registers[] = {{")
    for n, a in table:
        lines.append(f'    {{"{n}", {hexs(a)}, false}},')
    lines.append("};")
    lines.append(f"static_assert(std::size(k{var}Registers) == {len(table)});")
    lines.append("")
    lines.append(f"// Start-up writes; the comment gives the step and the register.")
    lines.append(f"static constexpr RegisterWrite k{var}Init[] = {{")
    for i, (a, v, n) in enumerate(seq, 1):
        lines.append(f"    {{{hexs(a)}, {hexs(v, 2)}}},  // {i} {n}")
    lines.append("};")
    lines.append("// clang-format on")
    lines.append(f"static_assert(std::size(k{var}Init) == {len(seq)});")
    lines.append("")
    lines.append(f"std::span<const RegisterContent> {var}RegisterTable() {{")
    lines.append(f"    return k{var}Registers;")
    lines.append("}")
    lines.append("")
    lines.append(f"std::span<const RegisterWrite> {var}InitSequence() {{")
    lines.append(f"    return k{var}Init;")
    lines.append("}")
    lines.append(extra)
    lines.append("}  // namespace boardlink")
    OUTPUT[path] = "\n".join(lines) + "\n"


ABOUT_903 = """
STV0903 registers: the single-path part (common and path-1 rows, prefix dropped) of the kernel's
STV090x register header, grouped as the chip's register map is and ascending within each group.
Left out: MODECFG and the pins of the second path and of TS outputs 2 and 3, which only the dual
STV0900 has. Added from the chip's full map, at the addresses the STV0910 uses for them (none of
which the header uses): STRSTATUS1-3, TMGCFG3, DSTATUS4, SMAPCOEF4-0, NOSTHRES1-2, NOSDIFF1,
RAINFADE, TSPIDFLT1-0, PDELCTRL0, UPLCCST0, PDELCTRL3, TSSYNC, TSDIVN and TSDLY2-0.

The start-up sequence writes the table in order, skipping identification, status, measurement
and counter registers, the DiSEqC transmit FIFO and the search trigger DMDISTATE; it does write
PLLSTAT, the DiSEqC receive/transmit status bytes and SFR3-0 (cleared). Values come from the
kernel STV0903 init tables (cut-2.0 values where they have them), then the STV0900 ones and the
STV0910 probe (I2CCFG, CFGEXT); registers no driver sets get 0x00.
"""

ABOUT_913 = """
STV0913 registers. No public driver describes the STV0913; its registers sit where the STV0910's
path-1 and common registers of the same name do, so the rows come from the kernel's STV0910
header with the P1_ prefix dropped, grouped as the chip's register map is. A single-path chip
needs fewer of them: kept are GPIO0-12, the LDPC iteration and gain rows NF4-NF17 the STV0903
also has, RCCFG2-0 and RCSPEED, and of the test registers TSTRES0 and TCTL4. Left out of the
demodulator: DMDREG, AGCNADJ, the per-modulation AGC gains and trims (AGCKS..AGCK16,
AGCRSADJ..AGCREFADJ), the noise RAM port, CFR22-20, the base-band header read-backs
(MATSTR..SYNCDSTR) and the CRC counters, UPLCCST0; of the TS output: TSSTATEL, TSINSDELM-L,
TSCFG4, the delay and buffer read-outs and TSDLYSET2-0; of the DiSEqC block: DISTIMEOUT and the
receiver's DC and tone detector settings (DISRXDC1-0, DISRXF221-0, DISRXF100, DISRXSHORT22K).

The start-up sequence writes the table in order, skipping read-back registers, DMDISTATE and
MODCODLST0 (PLLSTAT is written); it writes the LDPC iteration limits (MAXEXTRAITER, STATUSITER,
STATUSMAXITER) last, just before TSTRES0 and TCTL4. Values come from the kernel STV0910 probe for
path 1, then the STV090x init tables; registers no driver sets get 0x00.
"""

ABOUT_910 = """
STV0910 registers: the kernel's STV0910 register header without SELSATUR6-0 and without each
path's TSBUFSTAT2-0 and TSDEBUGL read-outs, grouped as the chip's register map is. Each path
runs demodulator core, LDPC iteration counts, iteration limits, TS output, DiSEqC; path 2 comes
first, with the shared LDPC gain block among its iteration counts (after NBITER_SF6).

The start-up sequence writes the table in order, skipping read-back registers, DMDISTATE and the
short-frame LLR gains (PLLSTAT, RCSTATUS and TSSTATUS2 are written); path 1 writes MAXEXTRAITER
right after NBITER_SF10. Both paths get the same values except CARCFG, CFRICFG, MODCODLST4,
PDELCTRL2 and TSSTATUS2. Values come from the kernel STV0910 probe (path 2's where the paths
differ), then the STV0913 sequence, then the STV090x init tables; the rest get 0x00.
"""

REGISTER_NAME = """
const char* registerName(std::span<const RegisterContent> table, std::uint16_t address) {
    for (const RegisterContent& entry : table) {
        if (entry.Address == address) {
            return entry.Name;
        }
    }
    return nullptr;
}
"""

emit(os.path.join(OUT, "stv0903_registers.cpp"), "stv0903", t903, s903, ABOUT_903, REGISTER_NAME)
emit(os.path.join(OUT, "stv0913_registers.cpp"), "stv0913", t913, s913, ABOUT_913)
emit(os.path.join(OUT, "stv0910_registers.cpp"), "stv0910", t910, s910, ABOUT_910)

# ---------------------------------------------------------------------------------------------
# Named addresses: one constant per table row, under the row's name, in a namespace per chip.

# Registers at the same address on every chip: the STV0903 rows whose name (or P1_ name) the
# STV0910 table has at that address. The STV0913 map is the STV0910's path 1, so it agrees too.
t910_byname = dict(t910)
shared = [(n, a) for n, a in t903 if t910_byname.get(n, t910_byname.get(f"P1_{n}")) == a]
assert len({n for n, _ in shared}) == len(shared)
assert all(dict(t913).get(n, a) == a for n, a in shared)
# The rows of the STV0910 map that its table leaves out.
left_out_910 = [(n, a) for n, a in k910_rows if n not in t910_byname]


def namespace(name, rows, about, more=None):
    lines = [f"// {line}" for line in about.strip().split("\n") if line]
    lines.append(f"namespace {name} {{")
    lines += [f"inline constexpr std::uint16_t {n} = {hexs(a)};" for n, a in rows]
    if more:
        lines.append(f"// {more[0]}")
        lines += [f"inline constexpr std::uint16_t {n} = {hexs(a)};" for n, a in more[1]]
    lines.append(f"}}  // namespace {name}")
    return "\n".join(lines) + "\n"


def emit_header(path, about, blocks, includes=("<cstdint>",)):
    lines = ["#pragma once",
             "// Generated by scripts/gen_register_tables.py; edit the script, not this file."]
    lines += [f"// {line}" for line in about.strip().split("\n")]
    lines.append("")
    lines += [f"#include {i}" for i in includes]
    lines.append("")
    lines.append("namespace boardlink {")
    lines.append("")
    lines.append("\n".join(blocks))
    lines.append("}  // namespace boardlink")
    OUTPUT[path] = "\n".join(lines) + "\n"


emit_header(os.path.join(OUT, "stv0903_regs.h"), """
Register addresses of the STV0903, named as in Stv0903RegisterTable(). Registers the STV0913
and the STV0910 have at the same address are also in stv09xx_regs.h.
""", [namespace("stv0903", t903, "")])

STV0910_NAMES = namespace("stv0910", t910, """
The STV0910: each path's registers with a P1_ or P2_ prefix, the shared ones without.
""", ("Registers of the chip that the register table leaves out.", left_out_910))
STV0913_NAMES = namespace("stv0913", t913, """
The STV0913, whose registers sit where the STV0910's path-1 and shared registers do.
""")
emit_header(os.path.join(OUT, "stv0910_regs.h"), """
Register addresses of the STV0910 and the STV0913, named as in Stv0910RegisterTable() and
Stv0913RegisterTable(). Registers the STV0903 has at the same address are also in stv09xx_regs.h.
""", [STV0910_NAMES, STV0913_NAMES])

emit_header(os.path.join(OUT, "stv09xx_regs.h"), """
Registers at the same address on the STV0903, the STV0913 and the STV0910 (path 1), under the
STV0903's names; the chips' own names are in stv0903_regs.h and stv0910_regs.h.
""", [namespace("reg", shared, """
Path-1 addresses: the STV0910's path 2 has its demodulator and TS registers (0xF400-0xF5FF)
DemodPathOffset lower.
""")], includes=('"boardlink/stv0903_regs.h"', '"boardlink/stv0910_regs.h"'))

# ---------------------------------------------------------------------------------------------
# Bit fields: one constant per row of stv09xx_fields.csv, at the register's path-1 (or fixed)
# address, with the field's lowest bit, its bits in place and whether the path offset moves it.

def resolve_register(name):
    """(address, moves with the path offset) of a register named as the chips' maps name it."""
    shared_byname = dict(shared)
    base = strip_path(name)
    p1, p2 = k910.get(f"P1_{base}"), k910.get(f"P2_{base}")
    path = not name.startswith("P2_") and p1 is not None and p2 == p1 - 0x200
    if name in shared_byname:
        return shared_byname[name], path
    if name in k910:
        return k910[name], path
    if name in k903_single:
        return k903_single[name], False
    raise AssertionError(f"no register {name}")


field_rows = list(csv.DictReader(open(os.path.join(CHIPS, "stv09xx_fields.csv"), newline="")))
fields = []
for r in field_rows:
    shift, width = int(r["shift"]), int(r["width"])
    assert width >= 1 and shift >= 0 and shift + width <= 8, r
    address, path = resolve_register(r["register"])
    mask = ((1 << width) - 1) << shift
    fields.append((r["name"], r["register"], address, shift, mask, path, r["use"].strip()))
assert len({f[0] for f in fields}) == len(fields), "field names must be unique"
assert all(re.fullmatch(r"[A-Z][A-Z0-9_]*", f[0]) for f in fields)
# A register moved by the path offset sits in the demodulator or TS block of path 1.
assert all(0xF400 <= f[2] <= 0xF5FF for f in fields if f[5])


def field_lines():
    lines = []
    for name, register, address, shift, mask, path, use in fields:
        lines.append(f"// {register}: {use}")
        lines.append(f"inline constexpr Field {name}{{{hexs(address)}, {shift}, {hexs(mask, 2)}, "
                     f"{'true' if path else 'false'}}};")
    return lines


OUTPUT[os.path.join(OUT, "stv09xx_fields.h")] = "\n".join([
    "#pragma once",
    "// Generated by scripts/gen_register_tables.py; edit boardlink/chipdata/stv09xx_fields.csv,",
    "// not this file. Bit fields of the demodulator registers: register address (path 1 for a",
    "// path register, which the STV0910's path 2 has DemodPathOffset lower), lowest bit, the",
    "// field's bits in place, and whether the path offset applies. The comment names the register.",
    "",
    '#include "boardlink/register_tables.h"',
    "",
    "namespace boardlink::fld {",
    "",
    "// clang-format off",
] + field_lines() + [
    "// clang-format on",
    "",
    "}  // namespace boardlink::fld",
]) + "\n"

# ---------------------------------------------------------------------------------------------

stale = []
for path, text in OUTPUT.items():
    old = open(path).read() if os.path.exists(path) else None
    if old != text:
        stale.append(os.path.relpath(path, os.path.dirname(OUT)))
        if not CHECK:
            open(path, "w").write(text)
if CHECK and stale:
    sys.exit("out of date, run scripts/gen_register_tables.py: " + " ".join(stale))
print("ok:", len(t903), len(s903), len(t913), len(s913), len(t910), len(s910), len(shared),
      len(fields),
      "written:" if not CHECK else "checked", " ".join(stale))

import { describe, expect, it, vi } from 'vitest';
import { describeRegions, labelTopRegions, parseRegion, splitRegions, type RegionText } from './regions';

describe('parseRegion', () => {
  it.each([
    ['InfoRg67265.DIMS', 'Регистр сведений', 'InfoRg67265', '67265', 'измерения'],
    ['_AccumRg456.DIMS', 'Регистр накопления', 'AccumRg456', '456', 'измерения'],
    ['AccumRgT789', 'Итоги регистра накопления', 'AccumRgT789', '789', ''],
    ['Document78', 'Документ', 'Document78', '78', ''],
    ['DocumentJournal12', 'Журнал документов', 'DocumentJournal12', '12', ''],
    ['Reference90.REFLOCK', 'Справочник', 'Reference90', '90', 'ссылка'],
    ['AccRg11', 'Регистр бухгалтерии', 'AccRg11', '11', ''],
    ['Chrc5', 'План видов характеристик', 'Chrc5', '5', ''],
    ['Node3', 'План обмена', 'Node3', '3', ''],
    ['InfoRgSL40', 'Срез последних регистра сведений', 'InfoRgSL40', '40', ''],
    ['Reference90_VT91.DIMS', 'Справочник', 'Reference90_VT91', '90', 'измерения'],
  ])('%s is a %s', (piece, kind, storageName, number, spaceText) => {
    const r = parseRegion(piece);
    expect(r.kind).toBe(kind);
    expect(r.storageName).toBe(storageName);
    expect(r.number).toBe(number);
    expect(r.spaceText).toBe(spaceText);
  });

  it.each(['Something42', 'строка', '??', 'Foo.BAR'])('%s has no known kind', (piece) => {
    expect(parseRegion(piece).kind).toBeNull();
  });

  it('keeps an unknown lock space as written', () => {
    expect(parseRegion('InfoRg1.XYZ').spaceText).toBe('XYZ');
  });
});

describe('splitRegions', () => {
  it.each([
    ['', []],
    ['A, B ,A', ['A', 'B', 'A']],
    [' , ,', []],
    ['InfoRg1.DIMS', ['InfoRg1.DIMS']],
  ])('%j → %j', (text, expected) => {
    expect(splitRegions(text)).toEqual(expected);
  });
});

describe('describeRegions', () => {
  it.each([
    ['', '', ''],
    ['InfoRg67265.DIMS', 'Регистр сведений InfoRg67265 (измерения)', 'InfoRg67265.DIMS — Регистр сведений, таблица 67265, пространство блокировки: измерения'],
    [
      'AccumRg456.DIMS, Document78, AccumRg456.DIMS',
      'Регистр накопления AccumRg456 (измерения), Документ Document78',
      'AccumRg456.DIMS — Регистр накопления, таблица 456, пространство блокировки: измерения\nDocument78 — Документ, таблица 78',
    ],
    ['Загадка', 'Загадка', 'Загадка'],
  ])('%j', async (text, display, title) => {
    expect(await describeRegions(text, new Map(), { resolveName: null })).toEqual({ display, title });
  });

  it('uses the 1C name from the resolver and caches per raw text', async () => {
    const resolveName = vi.fn(async (storage: string) => (storage === 'InfoRg67265' ? 'РегистрСведений.ЦеныНоменклатуры' : null));
    const cache = new Map<string, RegionText>();
    const first = await describeRegions('InfoRg67265.DIMS', cache, { resolveName });
    const second = await describeRegions('InfoRg67265.DIMS', cache, { resolveName });
    expect(first.display).toBe('Регистр сведений «РегистрСведений.ЦеныНоменклатуры» (измерения)');
    expect(first.title).toContain('«РегистрСведений.ЦеныНоменклатуры»');
    expect(second).toBe(first);
    expect(resolveName).toHaveBeenCalledTimes(1);
  });

  it('still answers when the resolver fails', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const result = await describeRegions('Document78', null, {
      resolveName: () => {
        throw new Error('нет структуры');
      },
    });
    expect(result.display).toBe('Документ Document78');
    expect(warn).toHaveBeenCalled();
    warn.mockRestore();
  });
});

describe('labelTopRegions', () => {
  it('gives one entry per pair, in order, with short and full labels', async () => {
    const labels = await labelTopRegions(
      [
        ['InfoRg67265.DIMS', 7],
        ['Странный регион', 3],
        ['Reference90', 1],
      ],
      { resolveName: null },
    );
    expect(labels).toEqual([
      { label: 'РС InfoRg67265.DIMS', fullLabel: 'InfoRg67265.DIMS — Регистр сведений, таблица 67265, пространство блокировки: измерения', count: 7 },
      { label: 'Странный регион', fullLabel: 'Странный регион', count: 3 },
      { label: 'Спр. Reference90', fullLabel: 'Reference90 — Справочник, таблица 90', count: 1 },
    ]);
  });
});

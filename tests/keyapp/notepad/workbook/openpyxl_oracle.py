# SPDX-License-Identifier: GPL-3.0-or-later
"""openpyxl as the independent reader and writer of workbooks for the notepad's workbook tests.

dump PATH    prints the workbook as JSON: per sheet its name, merged ranges and every cell with its value and style.
texts PATH   prints every sheet's name and merges and every cell's value as the notepad reads it, one a line.
write PATH   writes a notepad workbook the way another program would: numbers, booleans, shared strings, merges.
"""
import json
import sys

import openpyxl
from openpyxl.styles import Font


def dump(path):
    workbook = openpyxl.load_workbook(path)
    sheets = []
    for sheet in workbook.worksheets:
        cells = []
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is None:
                    continue
                font_color = cell.font.color
                color = font_color.rgb if font_color is not None and font_color.type == "rgb" else None
                cells.append({"ref": cell.coordinate, "value": cell.value, "type": cell.data_type,
                              "bold": bool(cell.font.b), "italic": bool(cell.font.i), "color": color,
                              "font": cell.font.name, "centred": cell.alignment.horizontal == "center",
                              "wrapped": bool(cell.alignment.wrap_text)})
        sheets.append({"name": sheet.title, "merges": sorted(str(r) for r in sheet.merged_cells.ranges),
                       "cells": cells})
    print(json.dumps({"sheets": sheets}, ensure_ascii=False))


def as_text(value):
    if isinstance(value, bool):
        return "TRUE" if value else "FALSE"
    if isinstance(value, float) and value.is_integer():
        return str(int(value))
    return str(value)


def texts(path):
    workbook = openpyxl.load_workbook(path)
    for sheet in workbook.worksheets:
        print("sheet", sheet.title, *sorted(str(r) for r in sheet.merged_cells.ranges))
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is not None:
                    print(cell.coordinate, repr(as_text(cell.value)))


def write(path):
    workbook = openpyxl.Workbook()
    sheet = workbook.active
    sheet.title = "Почта"
    sheet["A1"] = "Яндекс"
    sheet["A1"].font = Font(bold=True, color="FF0000FF")
    sheet.merge_cells("A1:C1")
    for column, (name, label, value) in enumerate(
            [("Логин", "Текст", "ivan"), ("Сайт", "Ссылка", "https://ya.ru"), ("ПИН", "Скрытое", 1234)], start=1):
        sheet.cell(row=2, column=column, value=name)
        sheet.cell(row=3, column=column, value=label)
        sheet.cell(row=4, column=column, value=value)
    sheet["A6"] = 2.5
    sheet.merge_cells("A6:B6")
    sheet["A7"] = "Флаг"
    sheet["A8"] = "Текст"
    sheet["A9"] = True
    sheet["B7"] = "Пусто"
    sheet["B8"] = "Текст"
    sheet["A11"] = "Только заголовок"
    workbook.create_sheet("Пустая")
    workbook.save(path)


if __name__ == "__main__":
    {"dump": dump, "texts": texts, "write": write}[sys.argv[1]](sys.argv[2])

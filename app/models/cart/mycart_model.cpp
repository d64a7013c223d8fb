#include "app/models/cart/mycart_model.h"

void MyCartModel::updateItem(const HotelRoomModel &room, qint64 quantity)
{
    if (quantity < 1) {
        items.erase(room.id);
        return;
    }
    if (MyCartItemModel *item = items.find(room.id)) {
        item->quantity = quantity;
        return;
    }
    items.insert(room.id, MyCartItemModel{quantity, room});
}

double MyCartModel::total() const
{
    double sum = 0;
    for (const auto &[id, item] : items)
        sum += double(item.quantity) * item.room.pricePerNight;
    return sum;
}

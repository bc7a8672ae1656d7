-- The benchmark's data: 10 heroes; 20 product categories and 20 product tags; 5,000 products,
-- each linked to 3 categories and 3 tags.
DELETE FROM product_product_tags;
DELETE FROM product_product_categories;
DELETE FROM products;
DELETE FROM product_tags;
DELETE FROM product_categories;
DELETE FROM heros;
INSERT INTO heros (created_at, updated_at, color, title, text1, image, is_active, width, height,
                   quality, format)
  SELECT NOW(3), NOW(3), '#336699', CONCAT('Hero ', seq), 'Spring sale', '/img/hero.avif', TRUE,
         1920, 600, 80, 'avif' FROM seq_1_to_10;
INSERT INTO product_categories (id, created_at, updated_at, title, slug, description)
  SELECT seq, NOW(3), NOW(3), CONCAT('Category ', seq), CONCAT('category-', seq), 'Things'
  FROM seq_1_to_20;
INSERT INTO product_tags (id, created_at, updated_at, name)
  SELECT seq, NOW(3), NOW(3), CONCAT('tag-', seq) FROM seq_1_to_20;
INSERT INTO products (id, created_at, updated_at, title, images, price, width, height, quality,
                      format, content, slug)
  SELECT seq, NOW(3), NOW(3), CONCAT('Product ', seq), '/img/p.avif', 9.99 + seq % 100, 800, 800,
         75, 'avif', 'A fine product.', CONCAT('product-', seq) FROM seq_1_to_5000;
INSERT INTO product_product_categories (product_id, product_category_id)
  SELECT p.seq, (p.seq + k.seq) % 20 + 1 FROM seq_1_to_5000 p JOIN seq_0_to_2 k;
INSERT INTO product_product_tags (product_id, product_tag_id)
  SELECT p.seq, (p.seq + k.seq * 7) % 20 + 1 FROM seq_1_to_5000 p JOIN seq_0_to_2 k;
